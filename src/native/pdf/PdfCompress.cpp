// mirl_pdf_compress: refuse, measure, re-encode, strip, write and read back, with no exception leaving it.
#include "mirl_pdf.h"

#include "mirelo/native/PdfDocument.h"
#include "PdfImageRecode.h"
#include "PdfPlacements.h"
#include "PdfProtection.h"
#include "PdfRefusals.h"
#include "PdfRun.h"
#include "PdfStreamEncodings.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

namespace mirelo::native::pdf {
namespace {

// The Flate level is a qpdf process setting; it is set once, for every later call alike.
void configureCompressionOnce() {
    static std::once_flag compression_configuration;
    std::call_once(compression_configuration, [] { Pl_Flate::setCompressionLevel(9); });
}

std::size_t pageCount(QPDF& pdf) { return QPDFPageDocumentHelper(pdf).getAllPages().size(); }

std::shared_ptr<Buffer> writeOptimised(QPDF& pdf, RunState& run) {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setCompressStreams(true);
    writer.setRecompressFlate(true);
    writer.setDecodeLevel(qpdf_dl_generalized);
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.registerProgressReporter(
        std::make_shared<QPDFWriter::FunctionProgressReporter>([&run](int) { run.pollCancellation(); }));
    writer.write();
    run.rethrowPending();
    return writer.getBufferSharedPointer();
}

void verifyReadBack(const Buffer& output, std::size_t expectedPages) {
    bool sound = false;
    try {
        auto reread = openQuietly("PDF output", output.getBuffer(), output.getSize());
        sound = pageCount(*reread) == expectedPages && !reread->anyWarnings();
    } catch (const std::exception&) {
        // Our own output failing to open is a failed verification, not a damaged source.
    }
    if (!sound) throw Failure{MIRL_PDF_VALIDATION};
}

std::uint8_t* optimise(const std::uint8_t* data, std::size_t length, std::int32_t level, bool keepMetadata,
                       mirl_pdf_image_fn imageCallback, RunState& run, std::size_t& outLength) {
    run.pollCancellation();
    configureCompressionOnce();
    auto pdf = openQuietly("PDF", data, length);
    refuseUnwritable(*pdf, run);

    if (level >= 1 && level <= 4 && imageCallback != nullptr) {
        const PlacementSurvey survey = surveyPlacements(*pdf, run);
        const ObjectSet protectedSet = protectedImages(*pdf, survey.formsDrawn);
        reencodeImages(*pdf, survey.usage, protectedSet, imageCallback, run);
    }

    if (!keepMetadata) {
        pdf->getTrailer().removeKey("/Info");
        pdf->getRoot().removeKey("/Metadata");
    }
    keepSmallerEncodings(*pdf, run);
    run.rethrowPending();
    const std::size_t sourcePages = pageCount(*pdf);
    std::shared_ptr<Buffer> output = writeOptimised(*pdf, run);
    run.pollCancellation();
    // Warnings while decoding or writing the source's streams are qpdf keeping data it could not re-encode as
    // it stood; only the output has to be clean.
    verifyReadBack(*output, sourcePages);

    auto* block = static_cast<std::uint8_t*>(std::malloc(output->getSize() > 0 ? output->getSize() : 1));
    if (block == nullptr) throw Failure{MIRL_PDF_ENCODING};
    std::memcpy(block, output->getBuffer(), output->getSize());
    outLength = output->getSize();
    return block;
}

}  // namespace
}  // namespace mirelo::native::pdf

extern "C" int32_t mirl_pdf_compress(const uint8_t* data, size_t length, int32_t level, int32_t keep_metadata,
                                     mirl_pdf_image_fn image_callback, mirl_pdf_cancel_fn cancel_callback,
                                     void* context, uint8_t** out, size_t* out_size) {
    using namespace mirelo::native::pdf;
    if (out == nullptr || out_size == nullptr) return MIRL_PDF_INVALID;
    *out = nullptr;
    *out_size = 0;
    if (data == nullptr) return MIRL_PDF_INVALID;
    try {
        RunState run(cancel_callback, context);
        std::size_t produced = 0;
        *out = optimise(data, length, level, keep_metadata != 0, image_callback, run, produced);
        *out_size = produced;
        return MIRL_PDF_OK;
    } catch (const Failure& failure) {
        return failure.status;
    } catch (const QPDFExc& error) {
        return error.getErrorCode() == qpdf_e_password ? MIRL_PDF_ENCRYPTED : MIRL_PDF_INVALID;
    } catch (...) {
        return MIRL_PDF_INVALID;
    }
}

extern "C" void mirl_pdf_free(uint8_t* buffer) { std::free(buffer); }
