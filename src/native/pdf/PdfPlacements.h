// Measuring where images are drawn: the largest size at which page content, through any forms, draws each image.
#pragma once

#include "PdfRun.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace mirelo::native::pdf {

// The linear part [a b c d] of a transformation matrix; translation never changes a drawn size.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1;

    // The matrix [p q r s] applied in front of this one, as "cm" does.
    Matrix preMultiplied(double p, double q, double r, double s) const {
        return {p * a + q * c, p * b + q * d, r * a + s * c, r * b + s * d};
    }
};

// The largest drawn width and height of one image in points, user units applied.
struct Usage {
    double width = 0;
    double height = 0;
};

using UsageMap = std::unordered_map<QPDFObjGen, Usage, ObjectKeyHash>;
using ObjectSet = std::unordered_set<QPDFObjGen, ObjectKeyHash>;

// A form drawn with its own resources under one linear matrix at one depth always records the same usage, so
// repeating such a draw is skipped; that keeps forms that draw the same form many times linear instead of
// exponential.
struct FormDraw {
    QPDFObjGen form;
    Matrix matrix;
    std::size_t depth;
    bool operator==(const FormDraw& other) const {
        return form == other.form && matrix.a == other.matrix.a && matrix.b == other.matrix.b &&
               matrix.c == other.matrix.c && matrix.d == other.matrix.d && depth == other.depth;
    }
};

struct FormDrawHash {
    std::size_t operator()(const FormDraw& draw) const noexcept;
};

struct PlacementSurvey {
    UsageMap usage;
    // Every form reached from page content at any depth.
    ObjectSet formsDrawn;
    std::unordered_set<FormDraw, FormDrawHash> formDrawsDone;
    // Forms whose decoded content size has been checked.
    ObjectSet formsBounded;
};

// Parses every page's content (and the forms it draws) once, in page order.
PlacementSurvey surveyPlacements(QPDF& pdf, RunState& run);

// Follows one piece of content, tracking the current matrix and recording image draws.
class Placements final : public QPDFObjectHandle::ParserCallbacks {
public:
    Placements(QPDFObjectHandle resources, Matrix matrix, double userUnit, PlacementSurvey& survey,
               ObjectSet formsInProgress, RunState& run);
    ~Placements() final = default;
    void handleObject(QPDFObjectHandle object) final;
    void handleEOF() final {}

private:
    void handleOperator(const std::string& name);
    void concatenate();
    void drawXObject();
    void drawForm(QPDFObjectHandle form);

    QPDFObjectHandle resources_;
    Matrix matrix_;
    double userUnit_;
    PlacementSurvey& survey_;
    ObjectSet formsInProgress_;
    RunState& run_;
    std::vector<Matrix> saved_;
    std::vector<QPDFObjectHandle> operands_;
};

}  // namespace mirelo::native::pdf
