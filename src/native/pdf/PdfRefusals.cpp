// Refusals of encrypted, signed, portfolio, XFA, PDF/A, PDF/X and page-less documents.
#include "PdfRefusals.h"

#include "PdfLimits.h"
#include "PdfPipelines.h"
#include "XmpConformance.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace mirelo::native::pdf {
namespace {

bool isName(QPDFObjectHandle object, const char* name) { return object.isName() && object.getName() == name; }

bool isSignature(QPDFObjectHandle dictionary) {
    if (isName(dictionary.getKey("/Type"), "/Sig")) return true;
    if (isName(dictionary.getKey("/FT"), "/Sig") && !dictionary.getKey("/V").isNull()) return true;
    return dictionary.hasKey("/ByteRange") && dictionary.hasKey("/Contents");
}

bool claimsArchivalOrPrepressConformance(QPDFObjectHandle stream, RunState& run) {
    BoundedBytes packet(maxMetadataBytes);
    bool attempted = false;
    const bool decoded = stream.pipeStreamData(&packet, &attempted, 0, qpdf_dl_generalized, false, false);
    run.rethrowPending();
    // Metadata we cannot read could hide a PDF/A claim.
    if (!decoded || !attempted || packet.overflowed()) run.fail(MIRL_PDF_INVALID);
    return xmpClaimsConformance(packet.bytes());
}

void refuseKind(QPDF& pdf, RunState& run) {
    QPDFObjectHandle root = pdf.getRoot();
    if (!root.getKey("/Collection").isNull()) run.fail(MIRL_PDF_UNSUPPORTED);
    QPDFObjectHandle acroForm = root.getKey("/AcroForm");
    if (acroForm.isDictionary() && !acroForm.getKey("/XFA").isNull()) run.fail(MIRL_PDF_UNSUPPORTED);

    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    if (info.isDictionary() && (info.hasKey("/GTS_PDFXVersion") || info.hasKey("/GTS_PDFXConformance")))
        run.fail(MIRL_PDF_UNSUPPORTED);
}

void refuseSignedOrArchival(QPDF& pdf, RunState& run) {
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        const bool stream = object.isStream();
        QPDFObjectHandle dictionary = stream ? object.getDict() : object;
        if (!dictionary.isDictionary()) continue;
        if (isSignature(dictionary)) run.fail(MIRL_PDF_SIGNED);
        if (stream && isName(dictionary.getKey("/Type"), "/Metadata") && claimsArchivalOrPrepressConformance(object, run))
            run.fail(MIRL_PDF_UNSUPPORTED);
    }
}

}  // namespace

void refuseUnwritable(QPDF& pdf, RunState& run) {
    if (pdf.isEncrypted()) run.fail(MIRL_PDF_ENCRYPTED);
    refuseKind(pdf, run);
    refuseSignedOrArchival(pdf, run);
    // qpdf's warnings on reading (a key given twice, an object at offset 0) name repairs it makes the same way
    // every time; what it cannot read throws instead. The written output must read back without any.
    if (QPDFPageDocumentHelper(pdf).getAllPages().empty()) run.fail(MIRL_PDF_INVALID);
}

}  // namespace mirelo::native::pdf
