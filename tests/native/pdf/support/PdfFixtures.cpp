// Builders for the in-memory PDF fixtures.
#include "PdfFixtures.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>

namespace mirelo::testing {
namespace {

// Builds PDF documents in memory with qpdf and turns them into bytes, or parses such bytes back.
// Image samples are computed raw, Sub-filtered where a predictor is wanted, deflated, then
// attached to a stream whose dictionary describes them. Streams and pages belong to the builder's
// single pdf_, so their handles are for that builder and its lifetime. An image or form is written
// out only if a page leads to it: name it in a resources dictionary, pass that to addPage or
// addForm, then call bytes or encryptedBytes.
std::string deflate(const std::string& raw) {
    Pl_Buffer sink("fixture sink");
    Pl_Flate flate("fixture flate", &sink, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    // Flushes what deflate still holds and finishes the sink too; the sink gives up its buffer
    // only after that.
    flate.finish();
    auto buffer = sink.getBufferSharedPointer();
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

// Rows of `components` samples per pixel, each behind the PNG "Sub" filter byte.
std::string subFiltered(const std::string& pixels, int width, int height, int components) {
    const std::size_t stride = static_cast<std::size_t>(width) * components;
    std::string filtered;
    filtered.reserve((stride + 1) * height);
    for (int y = 0; y < height; ++y) {
        const char* row = pixels.data() + stride * y;
        filtered.push_back('\x01');
        for (std::size_t at = 0; at < stride; ++at) {
            // Sub looks back one whole pixel, not one byte, and takes 0 for the first pixel. The
            // RGB row 10 20 30 13 22 30 becomes 10 20 30 3 2 0. The unsigned casts keep samples
            // above 127 from turning negative where char is signed.
            const int left = at >= static_cast<std::size_t>(components) ? static_cast<unsigned char>(row[at - components]) : 0;
            // A negative difference wraps modulo 256, which the decoder's addition undoes: 3 after
            // 250 is stored as 9, and 250 + 9 gives 3 again.
            filtered.push_back(static_cast<char>(static_cast<unsigned char>(row[at]) - left));
        }
    }
    return filtered;
}

// Marks a stream as an 8-bit device grey or RGB image of the given size; returns its dictionary.
QPDFObjectHandle describeImage(QPDFObjectHandle image, int width, int height, int components) {
    // The handle shares the stream's own dictionary, so the keys set below change the image
    // itself.
    QPDFObjectHandle dictionary = image.getDict();
    dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dictionary.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dictionary.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dictionary.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    // Any count other than 1 is labelled RGB, so only 1 and 3 components agree with the sample
    // data.
    dictionary.replaceKey("/ColorSpace", QPDFObjectHandle::newName(components == 1 ? "/DeviceGray" : "/DeviceRGB"));
    return dictionary;
}

Bytes toBytes(const Buffer& buffer) { return Bytes(buffer.getBuffer(), buffer.getBuffer() + buffer.getSize()); }

}  // namespace

PdfBuilder::PdfBuilder() {
    // A QPDF needs a document before objects can be added; this gives it a catalog and an empty
    // page tree.
    pdf_.emptyPDF();
}

QPDFObjectHandle PdfBuilder::addImage(int width, int height, int components) {
    std::string pixels(static_cast<std::size_t>(width) * height * components, '\0');
    // The fixed seed makes the samples repeatable: two images of the same size and component count
    // are byte for byte equal.
    std::uint32_t noise = 12345;
    std::size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const double wave = 127.5 + 100 * std::sin((x * (c + 1) + y * 2) * 0.01);
                // The wave truncates to 27..227 and the noise adds -12..11, so samples stay within
                // 15..238 and never wrap.
                pixels[at++] = static_cast<char>(static_cast<int>(wave) + static_cast<int>((noise >> 24) % 24) - 12);
            }
        }
    }
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf_);
    image.replaceStreamData(deflate(pixels), QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    describeImage(image, width, height, components);
    return image;
}

QPDFObjectHandle PdfBuilder::addPredictedImage(int width, int height, int components, bool softMask) {
    // Every row is a ramp of its own slope: the Sub filter turns it into a run of one repeated step, while the
    // raw samples of neighbouring rows never repeat each other.
    std::string pixels(static_cast<std::size_t>(width) * height * components, '\0');
    std::size_t at = 0;
    // In row y, component c rises by y + c + 1 per pixel. RGB row 0 starts 0 0 0, 1 2 3, 2 4 6,
    // which Sub turns into 0 0 0, 1 2 3, 1 2 3.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) pixels[at++] = static_cast<char>((x * (y + c + 1)) & 0xFF);
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf_);
    // Colors and Columns must match what subFiltered gets: they tell the reader that a row is
    // width * components bytes plus one filter byte.
    const std::string parameters = "<< /Predictor 15 /Colors " + std::to_string(components) +
                                   " /BitsPerComponent 8 /Columns " + std::to_string(width) + " >>";
    image.replaceStreamData(deflate(subFiltered(pixels, width, height, components)),
                            QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::parse(parameters));
    QPDFObjectHandle dictionary = describeImage(image, width, height, components);
    // The mask call leaves softMask false, so the recursion stops after one level.
    if (softMask) dictionary.replaceKey("/SMask", addPredictedImage(width, height, 1));
    return image;
}

QPDFObjectHandle PdfBuilder::addForm(const std::string& content, QPDFObjectHandle resources) {
    QPDFObjectHandle form = QPDFObjectHandle::newStream(&pdf_, content);
    QPDFObjectHandle dictionary = form.getDict();
    dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    // Content outside this box is clipped; the default page size of 612 by 792 fits inside.
    dictionary.replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 1000 1000]"));
    // An uninitialised handle and a PDF null both count as no resources, and the key is then left
    // out.
    if (resources.isInitialized() && !resources.isNull()) dictionary.replaceKey("/Resources", resources);
    return form;
}

QPDFObjectHandle PdfBuilder::addPage(const std::string& content, QPDFObjectHandle resources, double width,
                                     double height) {
    QPDFObjectHandle page = pdf_.makeIndirectObject(QPDFObjectHandle::newDictionary());
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height)));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf_, content));
    // Unlike a form, a page without resources gets an empty dictionary, so the key is present on
    // every page built here.
    page.replaceKey("/Resources", resources.isInitialized() && !resources.isNull() ? resources : QPDFObjectHandle::newDictionary());
    // The false argument appends the page at the end, which is why back() below finds it.
    QPDFPageDocumentHelper(pdf_).addPage(QPDFPageObjectHelper(page), false);
    return QPDFPageDocumentHelper(pdf_).getAllPages().back().getObjectHandle();
}

QPDFObjectHandle PdfBuilder::xobjectResources(const std::vector<std::pair<std::string, QPDFObjectHandle>>& entries) {
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    // Names carry their leading slash; a repeated name replaces the earlier entry.
    for (const auto& [name, object] : entries) xobjects.replaceKey(name, object);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    return resources;
}

QPDFObjectHandle PdfBuilder::textResources(const std::vector<std::pair<std::string, QPDFObjectHandle>>& xobjects) {
    QPDFObjectHandle resources = xobjects.empty() ? QPDFObjectHandle::newDictionary() : xobjectResources(xobjects);
    resources.replaceKey("/Font",
                         QPDFObjectHandle::parse("<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"));
    return resources;
}

Bytes PdfBuilder::bytes(bool compressStreams) {
    QPDFWriter writer(pdf_);
    writer.setOutputMemory();
    // A fixed file ID keeps the output from changing between runs.
    writer.setStaticID(true);
    writer.setCompressStreams(compressStreams);
    writer.write();
    return toBytes(*writer.getBufferSharedPointer());
}

Bytes PdfBuilder::encryptedBytes(const std::string& userPassword) {
    QPDFWriter writer(pdf_);
    writer.setOutputMemory();
    writer.setStaticID(true);
    // All permissions are granted, printing is unrestricted and metadata is encrypted too.
    writer.setR6EncryptionParameters(userPassword.c_str(), "owner-secret", true, true, true, true, true, true,
                                     qpdf_r3p_full, true);
    writer.write();
    return toBytes(*writer.getBufferSharedPointer());
}

std::unique_ptr<OpenedPdf> readPdf(const Bytes& bytes) {
    auto opened = std::make_unique<OpenedPdf>();
    // processMemoryFile reads from this buffer without copying it, so the string is filled first
    // and must stay unchanged. As it is declared before the QPDF, it is also destroyed after it.
    opened->bytes.assign(bytes.begin(), bytes.end());
    opened->pdf.setSuppressWarnings(true);
    // No password is passed, so a file with a non-empty user password makes this throw.
    opened->pdf.processMemoryFile("fixture", opened->bytes.data(), opened->bytes.size());
    return opened;
}

std::string asString(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace mirelo::testing
