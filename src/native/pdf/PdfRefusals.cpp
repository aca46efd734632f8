// Refusals of encrypted, signed, portfolio, XFA, PDF/A, PDF/X, damaged and page-less documents.
#include "PdfRefusals.h"

#include "PdfLimits.h"
#include "PdfPipelines.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <string_view>

namespace mirelo::native::pdf {
namespace {

constexpr std::string_view pdfaIdentificationSchema = "http://www.aiim.org/pdfa/ns/id/";
constexpr std::string_view pdfxIdentificationSchema = "http://www.npes.org/pdfx/ns/id/";
constexpr std::string_view pdfxVersionKey = "GTS_PDFXVersion";

bool isName(QPDFObjectHandle object, const char* name) { return object.isName() && object.getName() == name; }

bool isSignature(QPDFObjectHandle dictionary) {
    if (isName(dictionary.getKey("/Type"), "/Sig")) return true;
    if (isName(dictionary.getKey("/FT"), "/Sig") && !dictionary.getKey("/V").isNull()) return true;
    return dictionary.hasKey("/ByteRange") && dictionary.hasKey("/Contents");
}

bool namesArchivalOrPrepressSchema(QPDFObjectHandle stream, RunState& run) {
    PatternScanner scanner({pdfaIdentificationSchema, pdfxIdentificationSchema, pdfxVersionKey}, maxMetadataBytes,
                           run);
    bool attempted = false;
    const bool decoded = stream.pipeStreamData(&scanner, &attempted, 0, qpdf_dl_generalized, false, false);
    run.rethrowPending();
    // Metadata we cannot read could hide a PDF/A claim.
    if (!decoded || !attempted) run.fail(MIRL_PDF_INVALID);
    return scanner.found();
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
        if (stream && isName(dictionary.getKey("/Type"), "/Metadata") && namesArchivalOrPrepressSchema(object, run))
            run.fail(MIRL_PDF_UNSUPPORTED);
    }
}

}  // namespace

void refuseUnwritable(QPDF& pdf, RunState& run) {
    if (pdf.isEncrypted()) run.fail(MIRL_PDF_ENCRYPTED);
    refuseKind(pdf, run);
    refuseSignedOrArchival(pdf, run);
    if (pdf.anyWarnings()) run.fail(MIRL_PDF_INVALID);
    if (QPDFPageDocumentHelper(pdf).getAllPages().empty()) run.fail(MIRL_PDF_INVALID);
}

}  // namespace mirelo::native::pdf
