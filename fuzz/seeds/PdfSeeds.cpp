// PDF seeds written with qpdf: drawn images (raw and JPEG), a form, several pages, object streams.
#include "SeedWriter.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <stdexcept>
#include <string>

#include "mirl_jpeg.h"

namespace mirelo::seeds {
namespace {

// The encoder hands back its own buffer, so the bytes are copied into the string before
// mirl_jpeg_free releases it. An encoder error throws and ends the seed run.
std::string jpegRGB(int width, int height) {
    const Bytes rgba = gradientRGBA(width, height);
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (mirl_jpeg_encode(rgba.data(), width, height, width * 4, 80, nullptr, 0, &data, &size) != MIRL_JPEG_OK)
        throw std::runtime_error("pdf jpeg seed");
    std::string out(reinterpret_cast<char*>(data), size);
    mirl_jpeg_free(data);
    return out;
}

// Copies the first three of each four bytes and skips the alpha. 24 x 16 pixels give 1152 bytes
// with no row padding, which is what an 8-bit DeviceRGB image of that size must hold.
std::string rawRGB(int width, int height) {
    const Bytes rgba = gradientRGBA(width, height);
    std::string out;
    for (std::size_t i = 0; i < rgba.size(); i += 4) out.append(reinterpret_cast<const char*>(&rgba[i]), 3);
    return out;
}

// Builds a stream whose data is stored as given; the filter only declares how it is already
// encoded, and null declares none.
QPDFObjectHandle stream(QPDF& pdf, const std::string& dict, const std::string& data, const char* filter = nullptr) {
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&pdf);
    s.replaceStreamData(data, filter ? QPDFObjectHandle::newName(filter) : QPDFObjectHandle::newNull(),
                        QPDFObjectHandle::newNull());
    QPDFObjectHandle parsed = QPDFObjectHandle::parse(dict);
    // Keys are copied one at a time because replaceStreamData has already put its own entries,
    // such as the filter, in the stream's dictionary. Swapping the whole dictionary would lose
    // them.
    for (const auto& key : parsed.getKeys()) s.getDict().replaceKey(key, parsed.getKey(key));
    return s;
}

void addPage(QPDF& pdf, const std::string& content, QPDFObjectHandle xobjects, int rotate = 0) {
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 300 200] /Rotate " + std::to_string(rotate) + " >>"));
    page.replaceKey("/Contents", stream(pdf, "<< >>", content));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    page.replaceKey("/Resources", resources);
    // False appends the page at the end, so pages keep the order of the addPage calls.
    QPDFPageDocumentHelper(pdf).addPage(page, false);
}

Bytes written(QPDF& pdf, bool objectStreams, bool qdf) {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // A fixed file ID keeps the output the same from run to run. The settings must all come before
    // write(), and the memory buffer can be fetched only after it.
    writer.setStaticID(true);
    if (qdf) writer.setQDFMode(true);
    if (objectStreams) writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

Bytes imagesPDF(bool objectStreams, bool qdf, bool withForm) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle raw = stream(pdf,
                                  "<< /Type /XObject /Subtype /Image /Width 24 /Height 16 /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8 >>",
                                  rawRGB(24, 16));
    // The width and height here must match the jpegRGB arguments, and DCTDecode tells readers that
    // the data is a JPEG already.
    QPDFObjectHandle jpeg = stream(pdf,
                                   "<< /Type /XObject /Subtype /Image /Width 32 /Height 20 /ColorSpace /DeviceRGB "
                                   "/BitsPerComponent 8 >>",
                                   jpegRGB(32, 20), "/DCTDecode");
    QPDFObjectHandle images = QPDFObjectHandle::newDictionary();
    images.replaceKey("/Im1", raw);
    images.replaceKey("/Im2", jpeg);
    // The matrix scales the unit square an image fills: 24 pixels across 120 points is 5 points a
    // pixel for Im1, and 32 across 60 is 1.875 for Im2.
    addPage(pdf, "q 120 0 0 80 10 10 cm /Im1 Do Q q 60 0 0 40 150 100 cm /Im2 Do Q", images);
    if (withForm) {
        QPDFObjectHandle inner = QPDFObjectHandle::newDictionary();
        // The form reuses the JPEG stream of page one, so one image object is drawn at two sizes:
        // here its 32 pixels span 200 points, after the page scales the form's unit box.
        inner.replaceKey("/Im2", jpeg);
        QPDFObjectHandle formResources = QPDFObjectHandle::newDictionary();
        formResources.replaceKey("/XObject", inner);
        QPDFObjectHandle form = stream(pdf, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>",
                                       "q 1 0 0 1 0 0 cm /Im2 Do Q");
        form.getDict().replaceKey("/Resources", formResources);
        QPDFObjectHandle forms = QPDFObjectHandle::newDictionary();
        forms.replaceKey("/Fm1", form);
        addPage(pdf, "q 200 0 0 100 20 20 cm /Fm1 Do Q", forms, 90);
    }
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(QPDFObjectHandle::parse(
                                             "<< /Title (seed) /Producer (mirelo seeds) >>")));
    return written(pdf, objectStreams, qdf);
}

}  // namespace

void writePdfSeeds(const SeedWriter& out) {
    // Selector: level in the low bits, metadata in bit 3, the image answer in bits 4-5.
    out.write("pdf_compress", "images.pdf", 0x10, imagesPDF(false, false, false));
    out.write("pdf_compress", "images-qdf.pdf", 0x11, imagesPDF(false, true, true));
    // 0x1A is binary 01 1 010: image answer 1, metadata bit set, level 2. The 0x20 below is answer
    // 2 at level 0.
    out.write("pdf_compress", "form-objstm.pdf", 0x1A, imagesPDF(true, false, true));
    out.write("pdf_compress", "leave.pdf", 0x02, imagesPDF(false, true, false));
    out.write("pdf_compress", "refuse.pdf", 0x20, imagesPDF(false, true, true));
    out.write("pdf_compress", "highest.pdf", 0x04, imagesPDF(false, false, true));
}

}  // namespace mirelo::seeds
