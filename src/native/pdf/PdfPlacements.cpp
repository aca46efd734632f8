// Content-stream walk that records the drawn size of every image, through nested forms.
#include "PdfPlacements.h"

#include "PdfLimits.h"
#include "PdfPipelines.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>

namespace mirelo::native::pdf {
namespace {

// Measures drawn images by replaying the matrix operators of page content. For each page the
// survey bounds the decoded size, then lets qpdf feed tokens to a Placements object, which gathers
// operands until an operator arrives. Drawing an image raises its recorded maximum; drawing a form
// starts a nested Placements with the combined matrix. All levels write to one PlacementSurvey,
// and failures thrown inside qpdf callbacks are raised again after the parse call returns.
bool isName(QPDFObjectHandle object, const char* name) { return object.isName() && object.getName() == name; }

// The four linear numbers of a six-number matrix operand list; anything but numbers is damage.
Matrix linearPart(std::vector<QPDFObjectHandle>& numbers, RunState& run) {
    // Callers have already checked that there are six operands. The two translation numbers are
    // type-checked too, though they are not returned.
    for (auto& number : numbers)
        if (!number.isNumber()) run.fail(MIRL_PDF_INVALID);
    return {numbers[0].getNumericValue(), numbers[1].getNumericValue(), numbers[2].getNumericValue(),
            numbers[3].getNumericValue()};
}

// qpdf holds a whole content stream in memory while parsing it, so its decoded size is bounded first.
void requireBoundedContent(const std::vector<QPDFObjectHandle>& streams, RunState& run) {
    // One budget spans all the streams because qpdf joins a page's content array before parsing
    // it: two streams at 60% of the limit each fail together.
    ByteBudget budget(maxContentBytes, run);
    for (QPDFObjectHandle stream : streams) {
        stream.pipeStreamData(&budget, nullptr, 0, qpdf_dl_specialized, true, false);
        run.rethrowPending();
    }
}

std::vector<QPDFObjectHandle> contentStreams(QPDFObjectHandle page) {
    std::vector<QPDFObjectHandle> streams;
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isStream()) {
        streams.push_back(contents);
    } else if (contents.isArray()) {
        for (QPDFObjectHandle item : contents.aitems())
            if (item.isStream()) streams.push_back(item);
    }
    return streams;
}

double userUnitOf(QPDFObjectHandle page, RunState& run) {
    QPDFObjectHandle unit = page.getKey("/UserUnit");
    const double value = unit.isNumber() ? unit.getNumericValue() : 1.0;
    if (!std::isfinite(value) || value <= 0) run.fail(MIRL_PDF_INVALID);
    return value;
}

}  // namespace

std::size_t FormDrawHash::operator()(const FormDraw& draw) const noexcept {
    std::size_t seed = ObjectKeyHash{}(draw.form) ^ draw.depth;
    // Equal matrices must hash alike even when one holds 0.0 and the other -0.0, which compare
    // equal; std::hash guarantees that, whereas hashing the raw bytes would not.
    for (double value : {draw.matrix.a, draw.matrix.b, draw.matrix.c, draw.matrix.d})
        seed = seed * 1'000'003u ^ std::hash<double>{}(value);
    return seed;
}

Placements::Placements(QPDFObjectHandle resources, Matrix matrix, double userUnit, PlacementSurvey& survey,
                       ObjectSet formsInProgress, RunState& run)
    : resources_(std::move(resources)),
      matrix_(matrix),
      userUnit_(userUnit),
      survey_(survey),
      formsInProgress_(std::move(formsInProgress)),
      run_(run) {}

void Placements::handleObject(QPDFObjectHandle object) {
    run_.pollCancellation();
    run_.spendWork(1);
    if (!object.isOperator()) {
        operands_.push_back(std::move(object));
        return;
    }
    handleOperator(object.getOperatorValue());
    operands_.clear();
}

void Placements::handleOperator(const std::string& name) {
    if (name == "q") {
        saved_.push_back(matrix_);
    } else if (name == "Q") {
        // The stack belongs to this piece of content, so a form cannot pop a matrix its caller
        // saved. A "q" left open at the end is accepted.
        if (saved_.empty()) run_.fail(MIRL_PDF_INVALID);
        matrix_ = saved_.back();
        saved_.pop_back();
    } else if (name == "cm") {
        concatenate();
    } else if (name == "Do") {
        drawXObject();
    }
}

void Placements::concatenate() {
    // A wrong operand count is ignored, while six operands with a non-number fail. Under [2 0 0
    // 2], "3 0 0 1 10 20 cm" gives [6 0 0 2].
    if (operands_.size() != 6) return;
    const Matrix m = linearPart(operands_, run_);
    matrix_ = matrix_.preMultiplied(m.a, m.b, m.c, m.d);
}

void Placements::drawXObject() {
    if (operands_.size() != 1 || !operands_.front().isName()) return;
    QPDFObjectHandle xobjects = resources_.isDictionary() ? resources_.getKey("/XObject") : QPDFObjectHandle::newNull();
    if (!xobjects.isDictionary()) run_.fail(MIRL_PDF_INVALID);
    QPDFObjectHandle target = xobjects.getKey(operands_.front().getName());
    if (!target.isStream()) run_.fail(MIRL_PDF_INVALID);

    QPDFObjectHandle subtype = target.getDict().getKey("/Subtype");
    if (isName(subtype, "/Image")) {
        // The lookup creates a zero entry, so even an image drawn at zero size counts as drawn. An
        // image fills the unit square, so its sides are the lengths of the matrix rows: [0 200
        // -100 0] with user unit 2 gives width 400 and height 200, whatever the rotation.
        Usage& usage = survey_.usage[target.getObjGen()];
        usage.width = std::max(usage.width, std::hypot(matrix_.a, matrix_.b) * userUnit_);
        usage.height = std::max(usage.height, std::hypot(matrix_.c, matrix_.d) * userUnit_);
    } else if (isName(subtype, "/Form")) {
        drawForm(target);
    }
}

void Placements::drawForm(QPDFObjectHandle form) {
    const QPDFObjGen key = form.getObjGen();
    // Each nesting level adds one key to a set that starts empty for a page, so its size is the
    // current depth.
    if (formsInProgress_.size() >= maxFormDepth || formsInProgress_.contains(key)) run_.fail(MIRL_PDF_UNSUPPORTED);
    survey_.formsDrawn.insert(key);

    QPDFObjectHandle dictionary = form.getDict();
    Matrix formMatrix;
    QPDFObjectHandle matrixArray = dictionary.getKey("/Matrix");
    if (matrixArray.isArray() && matrixArray.getArrayNItems() == 6) {
        std::vector<QPDFObjectHandle> numbers = matrixArray.getArrayAsVector();
        formMatrix = linearPart(numbers, run_);
    }
    QPDFObjectHandle ownResources = dictionary.getKey("/Resources");
    const Matrix innerMatrix = matrix_.preMultiplied(formMatrix.a, formMatrix.b, formMatrix.c, formMatrix.d);
    // Scaled by the user unit, so equal draws on pages of different units stay apart.
    const FormDraw draw{key, {innerMatrix.a * userUnit_, innerMatrix.b * userUnit_, innerMatrix.c * userUnit_,
                              innerMatrix.d * userUnit_},
                        formsInProgress_.size()};
    // A form without its own resources looks names up in its caller's, so the same draw can reach
    // other images and is never skipped. Depth is part of the key because a form that fits near
    // the page may pass the depth limit when drawn deeper.
    if (ownResources.isDictionary() && !survey_.formDrawsDone.insert(draw).second) return;

    run_.spendWork(formDrawCost);
    formsInProgress_.insert(key);
    // The decoded size does not depend on the matrix, so one check per form is enough, but it has
    // to come before the parse.
    if (survey_.formsBounded.insert(key).second) requireBoundedContent({form}, run_);
    Placements inner(ownResources.isDictionary() ? ownResources : resources_, innerMatrix, userUnit_, survey_,
                     formsInProgress_, run_);
    form.parseAsContents(&inner);
    run_.rethrowPending();
    // Only nesting is refused, so the key is removed to let the same content draw this form again
    // later.
    formsInProgress_.erase(key);
}

PlacementSurvey surveyPlacements(QPDF& pdf, RunState& run) {
    PlacementSurvey survey;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle pageObject = page.getObjectHandle();
        const double userUnit = userUnitOf(pageObject, run);
        requireBoundedContent(contentStreams(pageObject), run);
        // Each page starts from the identity matrix with no forms in progress, but shares the
        // survey, so maxima carry across pages. The lookup also finds resources inherited from a
        // parent page node.
        Placements placements(page.getAttribute("/Resources", false), Matrix{}, userUnit, survey, {}, run);
        page.parseContents(&placements);
        run.rethrowPending();
    }
    return survey;
}

}  // namespace mirelo::native::pdf
