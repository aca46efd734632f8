// Per-stream choice between the stream's own encoding and a fresh level-9 Flate of its decoded data.
#include "PdfStreamEncodings.h"

#include "PdfPipelines.h"

#include <qpdf/Buffer.hh>

namespace mirelo::native::pdf {
namespace {

bool hasType(QPDFObjectHandle dictionary, const char* type) {
    QPDFObjectHandle value = dictionary.getKey("/Type");
    return value.isName() && value.getName() == type;
}

// The writer stores XMP uncompressed so that other tools find it, and replaces cross-reference and object streams
// with its own, so these keep its handling.
bool writerOwns(QPDFObjectHandle dictionary) {
    return hasType(dictionary, "/Metadata") || hasType(dictionary, "/XRef") || hasType(dictionary, "/ObjStm");
}

void chooseEncoding(QPDFObjectHandle stream) {
    const std::size_t ownSize = stream.getRawStreamData()->getSize();
    // Only an encoding strictly smaller than the stream's own is kept, so the bound is one byte below it.
    BoundedBytes deflated(ownSize > 0 ? ownSize - 1 : 0);
    bool attempted = false;
    // A stream that does not decode is left to the writer, which reports it as it always has.
    const bool decoded = stream.pipeStreamData(&deflated, &attempted, qpdf_ef_compress, qpdf_dl_generalized, true);
    if (!decoded || !attempted) return;
    if (!deflated.overflowed()) {
        stream.replaceStreamData(deflated.bytes(), QPDFObjectHandle::newName("/FlateDecode"),
                                 QPDFObjectHandle::newNull());
    }
    stream.setFilterOnWrite(false);
}

}  // namespace

void keepSmallerEncodings(QPDF& pdf, RunState& run) {
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        run.pollCancellation();
        if (!object.isStream() || writerOwns(object.getDict())) continue;
        chooseEncoding(object);
    }
}

}  // namespace mirelo::native::pdf
