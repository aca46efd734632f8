// Small PDFs built in memory with qpdf for the optimiser's and the codec's tests.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mirelo::testing {

using Bytes = std::vector<std::uint8_t>;

class PdfBuilder {
public:
    PdfBuilder();

    QPDF& pdf() { return pdf_; }

    // An 8-bit image of noisy gradients (so Flate keeps it large and JPEG shrinks it), stored Flate-compressed.
    QPDFObjectHandle addImage(int width, int height, int components);
    // A smooth 8-bit image, as a screenshot or a PNG converted to PDF holds it: PNG-predicted (Sub on every row,
    // /Predictor 15) before Flate, which stores it many times smaller than Flate alone. With a soft mask when
    // `softMask` is set (a grey image encoded the same way).
    QPDFObjectHandle addPredictedImage(int width, int height, int components, bool softMask = false);
    // A form XObject with its own resources (null for none).
    QPDFObjectHandle addForm(const std::string& content, QPDFObjectHandle resources);
    // A page of the given media box size with content and resources (null for none); returns the page dictionary.
    QPDFObjectHandle addPage(const std::string& content, QPDFObjectHandle resources, double width = 612,
                             double height = 792);

    // Resources naming XObjects: {"/Im0", image}, ...
    static QPDFObjectHandle xobjectResources(const std::vector<std::pair<std::string, QPDFObjectHandle>>& entries);
    // Resources with the Helvetica font as /F1 (and XObjects when given).
    static QPDFObjectHandle textResources(const std::vector<std::pair<std::string, QPDFObjectHandle>>& xobjects = {});

    // Streams are Flate-compressed unless told otherwise; uncompressed, their data stands as given.
    Bytes bytes(bool compressStreams = true);
    // Written with AES-256 encryption and the given user password.
    Bytes encryptedBytes(const std::string& userPassword);

private:
    QPDF pdf_;
};

// A PDF read back for inspection; it keeps the bytes the document reads from.
struct OpenedPdf {
    std::string bytes;
    QPDF pdf;
};
std::unique_ptr<OpenedPdf> readPdf(const Bytes& bytes);

std::string asString(const Bytes& bytes);

}  // namespace mirelo::testing
