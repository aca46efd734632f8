// The five PNG row filters, their inverses, and the per-row choice heuristics.
#include "RowFilters.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace mirelo::pngcore {
namespace {

// Turns raw image rows into PNG filter output and back. Both directions predict a byte from its
// left, upper and upper-left neighbours and share paethPredictor(), so that decoding adds exactly
// what encoding subtracted. filterImage() tries the filters on each row, scores them with
// signedSum() or entropyOf(), and writes the winner behind its type byte. Neighbours outside the
// image count as 0.
inline std::uint8_t paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to a, then b, then c, an order PNG fixes. With a = 10, b = 20, c = 12, p is 18 and
    // the distances are 8, 2 and 6, so b is chosen.
    if (pa <= pb && pa <= pc) return std::uint8_t(a);
    if (pb <= pc) return std::uint8_t(b);
    return std::uint8_t(c);
}

// Writes filter `type` of `row` into `out` (length bytes).
void filterRow(int type, const std::uint8_t* row, const std::uint8_t* prev, std::size_t length, int stride,
               std::uint8_t* out) {
    // The distance in bytes to the matching byte of the pixel on the left.
    const std::size_t s = std::size_t(stride);
    switch (type) {
        case 0:
            for (std::size_t i = 0; i < length; ++i) out[i] = row[i];
            break;
        case 1:
            // The cast wraps modulo 256: 3 - 5 is stored as 254, and unfilterRow() gets 254 + 5 =
            // 259 back to 3.
            for (std::size_t i = 0; i < length; ++i) out[i] = std::uint8_t(row[i] - (i >= s ? row[i - s] : 0));
            break;
        case 2:
            for (std::size_t i = 0; i < length; ++i) out[i] = std::uint8_t(row[i] - (prev ? prev[i] : 0));
            break;
        case 3:
            for (std::size_t i = 0; i < length; ++i) {
                const int a = i >= s ? row[i - s] : 0;
                const int b = prev ? prev[i] : 0;
                // The sum is taken as int, so 200 + 100 gives the average 150 instead of
                // overflowing a byte first.
                out[i] = std::uint8_t(row[i] - ((a + b) >> 1));
            }
            break;
        default:
            for (std::size_t i = 0; i < length; ++i) {
                const int a = i >= s ? row[i - s] : 0;
                const int b = prev ? prev[i] : 0;
                const int c = (prev && i >= s) ? prev[i - s] : 0;
                out[i] = std::uint8_t(row[i] - paethPredictor(a, b, c));
            }
    }
}

std::uint64_t signedSum(const std::uint8_t* data, std::size_t length) {
    std::uint64_t sum = 0;
    // Reads each byte as a signed difference: 254 stands for -2 and adds 2, while 128 adds the
    // maximum of 128.
    for (std::size_t i = 0; i < length; ++i) sum += data[i] < 128 ? data[i] : 256 - data[i];
    return sum;
}

// Estimates the size of the whole row in bits, not per byte: two values occurring twice each cost
// 4 bits. Absent values are skipped because log2(0) is not finite; an empty row scores 0.
double entropyOf(const std::uint8_t* data, std::size_t length) {
    std::array<std::uint32_t, 256> counts{};
    for (std::size_t i = 0; i < length; ++i) ++counts[data[i]];
    double bits = 0;
    const double total = double(length);
    for (std::uint32_t c : counts)
        if (c) bits -= double(c) * std::log2(double(c) / total);
    return bits;
}

}  // namespace

bool unfilterRow(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prev, std::size_t length, int stride) {
    const std::size_t s = std::size_t(stride);
    switch (type) {
        case 0: return true;
        case 1:
            // Runs upwards because row[i - s] must already be restored. The first s bytes have no
            // left neighbour and stay as stored.
            for (std::size_t i = s; i < length; ++i) row[i] = std::uint8_t(row[i] + row[i - s]);
            return true;
        case 2:
            if (prev)
                for (std::size_t i = 0; i < length; ++i) row[i] = std::uint8_t(row[i] + prev[i]);
            return true;
        case 3:
            for (std::size_t i = 0; i < length; ++i) {
                const int a = i >= s ? row[i - s] : 0;
                const int b = prev ? prev[i] : 0;
                row[i] = std::uint8_t(row[i] + ((a + b) >> 1));
            }
            return true;
        case 4:
            for (std::size_t i = 0; i < length; ++i) {
                const int a = i >= s ? row[i - s] : 0;
                const int b = prev ? prev[i] : 0;
                const int c = (prev && i >= s) ? prev[i - s] : 0;
                row[i] = std::uint8_t(row[i] + paethPredictor(a, b, c));
            }
            return true;
        default: return false;
    }
}

// Filters read their neighbours from raw, never from filtered output, so each row can choose its
// type independently.
Bytes filterImage(ByteView raw, std::size_t rowBytes, std::size_t rows, int stride, FilterStrategy strategy) {
    Bytes out((rowBytes + 1) * rows);
    Bytes trial(strategy == FilterStrategy::minSum || strategy == FilterStrategy::entropy ? rowBytes : 0);
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t* row = raw.data() + y * rowBytes;
        const std::uint8_t* prev = y ? row - rowBytes : nullptr;
        std::uint8_t* dest = out.data() + y * (rowBytes + 1);
        int chosen = 0;
        if (strategy == FilterStrategy::paeth) {
            chosen = 4;
        } else if (strategy != FilterStrategy::none) {
            double best = std::numeric_limits<double>::max();
            for (int type = 0; type < 5; ++type) {
                filterRow(type, row, prev, rowBytes, stride, trial.data());
                const double score = strategy == FilterStrategy::minSum ? double(signedSum(trial.data(), rowBytes))
                                                                         : entropyOf(trial.data(), rowBytes);
                // The strict comparison keeps the lowest filter type on a tie.
                if (score < best) {
                    best = score;
                    chosen = type;
                }
            }
        }
        dest[0] = std::uint8_t(chosen);
        // Filters once more because trial holds the output of the last type tried, not that of the
        // best one.
        filterRow(chosen, row, prev, rowBytes, stride, dest + 1);
    }
    return out;
}

}  // namespace mirelo::pngcore
