// Presets, outputs and options: defaults, validation codes in order, naming, schemes and stored form.
#include "mirelo/core/Json.h"
#include "mirelo/core/Preset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace mirelo {
namespace {

// Folds the outcome of validate() into one string, so a test can compare it with a single
// EXPECT_EQ. A ProcessingError gives its own code. A CodecError gives "invalidSize" for that kind
// and "codec" for other kinds, so a size failure can't be mistaken for another codec failure. An
// exception of an unrelated type isn't caught here and fails the calling test.
std::string codeOf(const Preset& preset) {
    try {
        preset.validate();
        return "ok";
    } catch (const ProcessingError& error) {
        return error.code();
    } catch (const CodecError& error) {
        return error.kind() == CodecError::Kind::invalidSize ? "invalidSize" : "codec";
    }
}

// Sets just the format, suffix and filename mode; id, resize and customName keep the values of a
// default OutputSpec. Default specs get differing ids, so lists built from this helper pass the
// duplicate-id check unless a test copies an id on purpose. Modes that use a custom name need
// customName set afterwards.
OutputSpec output(OutputFormat format, std::string suffix = "", FilenameMode mode = FilenameMode::original) {
    OutputSpec rule;
    rule.format = format;
    rule.suffix = std::move(suffix);
    rule.filenameMode = mode;
    return rule;
}

// The timestamp is fixed so that expected names can be written out: {date} takes its first eight
// digits, 20240305, while dateTime mode uses all fourteen. The default sequence 7 has one digit,
// which makes the padding to 007 visible.
OutputNamingContext context(std::int64_t sequence = 7) { return {sequence, "20240305142233"}; }

TEST(PresetDefaultsTest, Fields) {
    Preset preset;
    // The default preset has a fixed id, whereas outputs get fresh ones. Tests that need two
    // distinct presets must assign an id themselves.
    EXPECT_EQ(preset.id.string(), "00000000-0000-0000-0000-000000000001");
    EXPECT_EQ(preset.name, "");
    EXPECT_EQ(preset.revision, 1);
    EXPECT_EQ(preset.quality, Quality::balanced);
    EXPECT_EQ(preset.saveMode, SaveMode::original);
    EXPECT_FALSE(preset.folderBookmark);
    EXPECT_TRUE(preset.useSubfolder);
    EXPECT_EQ(preset.subfolderName, "mirelo");
    EXPECT_FALSE(preset.overwrite);
    ASSERT_EQ(preset.outputs.size(), 1u);
    EXPECT_EQ(codeOf(preset), "ok");
    OutputSpec a, b;
    // Distinct ids matter because validate() refuses a preset in which two outputs share one.
    EXPECT_NE(a.id, b.id);
    // The extra parentheses are needed because the preprocessor doesn't treat braces as grouping
    // and would split the macro arguments at the inner commas. Width and height hold 1000 and 500
    // even though the mode is original.
    EXPECT_EQ(a.resize, (ResizeSpec{ResizeMode::original, 100, 1000, 500}));
    ProcessingOptions options;
    EXPECT_EQ(options.collision, CollisionPolicy::keepBoth);
    EXPECT_TRUE(options.keepMetadata);
    EXPECT_EQ(options.matteHex, "FFFFFF");
    EXPECT_FALSE(options.allowUpscale);
    EXPECT_EQ(options.resizeFit, ResizeFit::cover);
}

TEST(PresetDefaultsTest, RawValuesAndDerivedProperties) {
    EXPECT_EQ(saveModeFromRaw("fixed"), SaveMode::fixed);
    // Raw values match by exact case; an unknown spelling gives nullopt instead of falling back to
    // a default.
    EXPECT_EQ(saveModeFromRaw("Fixed"), std::nullopt);
    EXPECT_EQ(collisionPolicyFromRaw("keepBoth"), CollisionPolicy::keepBoth);
    EXPECT_EQ(filenameModeFromRaw("customVariables"), FilenameMode::customVariables);
    EXPECT_EQ(resizeModeFromRaw("dimensions"), ResizeMode::dimensions);
    EXPECT_EQ(resizeFitFromRaw("outside"), ResizeFit::outside);
    EXPECT_EQ(outputSchemeFromRaw("product"), OutputScheme::product);
    EXPECT_TRUE(usesSuffix(FilenameMode::original));
    EXPECT_TRUE(usesSuffix(FilenameMode::customVariables));
    EXPECT_FALSE(usesSuffix(FilenameMode::custom));
    EXPECT_FALSE(usesSuffix(FilenameMode::dateTime));
    EXPECT_FALSE(usesCustomName(FilenameMode::original));
    EXPECT_TRUE(usesCustomName(FilenameMode::customVariables));
    EXPECT_TRUE(usesCustomName(FilenameMode::custom));
    EXPECT_FALSE(usesCustomName(FilenameMode::dateTime));
    std::vector<std::string> tokens;
    for (auto v : allFilenameVariables) tokens.push_back(token(v));
    // Comparing vectors also pins the order of allFilenameVariables, so reordering the variables
    // fails here as well as renaming a token.
    EXPECT_EQ(tokens, (std::vector<std::string>{"{index}", "{size}", "{width}", "{height}", "{date}"}));
}

// MARK: validate

TEST(PresetValidateTest, OutputRequired) {
    Preset preset;
    preset.outputs.clear();
    EXPECT_EQ(codeOf(preset), "output_required");
    Preset twins;
    twins.outputs = {output(OutputFormat::jpeg), output(OutputFormat::png)};
    // The formats differ, so the names can't clash, and the shared id is the sole reason for
    // refusal. It reports the same code as an empty output list.
    twins.outputs[1].id = twins.outputs[0].id;
    EXPECT_EQ(codeOf(twins), "output_required");
}

TEST(PresetValidateTest, Subfolder) {
    // The name is judged after trimming: " . " counts as ".", and U+3000, the ideographic space,
    // counts as blank. Slash and colon are refused anywhere in the name.
    for (const char* bad : {"", "   ", "\n\t", ".", "..", " . ", "a/b", "a:b", "\u3000"}) {
        Preset preset;
        preset.subfolderName = bad;
        EXPECT_EQ(codeOf(preset), "invalid_subfolder") << bad;
    }
    Preset nul;
    // The explicit length keeps the embedded NUL. Built from the bare literal, the string would
    // end at "a", which is a valid name, and the check would not be exercised.
    nul.subfolderName = std::string("a\0b", 3);
    EXPECT_EQ(codeOf(nul), "invalid_subfolder");
    Preset padded;
    // Surrounding whitespace is tolerated, and outputFolder() has to trim in the same way as
    // validate(), otherwise the folder on disk would differ from the name that was checked.
    padded.subfolderName = "  out \n";
    EXPECT_EQ(codeOf(padded), "ok");
    EXPECT_EQ(padded.outputFolder("/base"), std::filesystem::path("/base/out"));
    Preset off;
    // With the subfolder switched off its name isn't checked, so an empty one passes and
    // outputFolder() returns the base path unchanged.
    off.useSubfolder = false;
    off.subfolderName = "";
    EXPECT_EQ(codeOf(off), "ok");
    EXPECT_EQ(off.outputFolder("/base"), std::filesystem::path("/base"));
}

TEST(PresetValidateTest, FixedFolderNeedsBookmark) {
    Preset preset;
    preset.saveMode = SaveMode::fixed;
    // A path alone doesn't satisfy fixed mode; validate() wants the bookmark. It accepts three
    // arbitrary bytes below, so the content of the bookmark isn't judged at this stage.
    preset.folderPath = "/somewhere";
    EXPECT_EQ(codeOf(preset), "choose_folder_required");
    preset.folderBookmark = Bytes{1, 2, 3};
    EXPECT_EQ(codeOf(preset), "ok");
}

TEST(PresetValidateTest, NameClashes) {
    Preset preset;
    // Suffixes are compared without regard to case, so "-A" and "-a" with the same format count as
    // one path.
    preset.outputs = {output(OutputFormat::jpeg, "-A"), output(OutputFormat::jpeg, "-a")};
    EXPECT_EQ(codeOf(preset), "output_path_conflict");
    // The format takes part in the comparison: the same two suffixes are fine once one output is
    // PNG.
    preset.outputs[1].format = OutputFormat::png;
    EXPECT_EQ(codeOf(preset), "ok");

    Preset dates;
    // dateTime names leave the suffix out, so "" and "-x" don't tell these two outputs apart.
    dates.outputs = {output(OutputFormat::webp, "", FilenameMode::dateTime),
                     output(OutputFormat::webp, "-x", FilenameMode::dateTime)};
    EXPECT_EQ(codeOf(dates), "output_path_conflict");

    Preset variables;
    variables.outputs = {output(OutputFormat::jpeg, "", FilenameMode::customVariables),
                         output(OutputFormat::jpeg, "", FilenameMode::customVariables)};
    // Name and suffix are identical here, yet no conflict is reported: customVariables mode is
    // exempt from the clash check even when the text holds no token.
    variables.outputs[0].customName = variables.outputs[1].customName = "shot";
    EXPECT_EQ(codeOf(variables), "ok");

    Preset custom;
    custom.outputs = {output(OutputFormat::jpeg, "", FilenameMode::custom),
                      output(OutputFormat::jpeg, "", FilenameMode::custom)};
    // Both names are trimmed and lowercased before they are compared, so each becomes "banner".
    custom.outputs[0].customName = " Banner";
    custom.outputs[1].customName = "banner ";
    EXPECT_EQ(codeOf(custom), "output_path_conflict");

    // Suffixes with tokens and variables on never clash; without variables they do.
    Preset tokens;
    // With the flag off, {width} is plain text, which makes the two suffixes the same literal
    // string.
    tokens.outputs = {output(OutputFormat::jpeg, "-{width}"), output(OutputFormat::jpeg, "-{width}")};
    EXPECT_EQ(codeOf(tokens), "output_path_conflict");
    tokens.outputs[0].suffixUsesVariables = tokens.outputs[1].suffixUsesVariables = true;
    EXPECT_EQ(codeOf(tokens), "ok");

    // Canonically equivalent and case-different non-ASCII suffixes clash.
    Preset unicode;
    // The first suffix holds the single code point U+00C9; the second holds a plain e followed by
    // the combining accent U+0301. Lowercasing and composing turn both into U+00E9, so a bytewise
    // or ASCII-only comparison would miss the clash.
    unicode.outputs = {output(OutputFormat::jpeg, "-\xC3\x89"), output(OutputFormat::jpeg, "-e\xCC\x81")};
    EXPECT_EQ(codeOf(unicode), "output_path_conflict");

    // original and dateTime outputs with the same empty middle do not clash (the mode differs).
    Preset modes;
    modes.outputs = {output(OutputFormat::jpeg, ""), output(OutputFormat::jpeg, "", FilenameMode::dateTime)};
    EXPECT_EQ(codeOf(modes), "ok");
}

TEST(PresetValidateTest, SuffixCustomNameAndResize) {
    Preset slash;
    slash.outputs = {output(OutputFormat::jpeg, "-a/b")};
    EXPECT_EQ(codeOf(slash), "invalid_suffix");
    // The same bad suffix stops mattering once the mode is custom, because that mode doesn't put
    // the suffix into the name.
    slash.outputs[0].filenameMode = FilenameMode::custom;
    slash.outputs[0].customName = "name";
    EXPECT_EQ(codeOf(slash), "ok");
    Preset colon;
    colon.outputs = {output(OutputFormat::jpeg, "a:b", FilenameMode::customVariables)};
    colon.outputs[0].customName = "x";
    EXPECT_EQ(codeOf(colon), "invalid_suffix");

    Preset blank;
    blank.outputs = {output(OutputFormat::jpeg, "", FilenameMode::custom)};
    // A custom name follows the same idea as the subfolder: blank after trimming is refused, and
    // so is "..".
    blank.outputs[0].customName = " ";
    EXPECT_EQ(codeOf(blank), "invalid_custom_name");
    blank.outputs[0].customName = "..";
    EXPECT_EQ(codeOf(blank), "invalid_custom_name");

    Preset width;
    // A width in pixels must be a whole number, so 800.5 gets its own code, separate from the
    // range failure invalidSize.
    width.outputs[0].resize = {ResizeMode::width, 800.5, 1000, 500};
    EXPECT_EQ(codeOf(width), "invalid_dimension");
    width.outputs[0].resize.value = 800;
    EXPECT_EQ(codeOf(width), "ok");
    width.outputs[0].resize.mode = ResizeMode::scale;
    // Scale is a percentage, so a fraction such as 12.5 is allowed here although width mode
    // refuses one.
    width.outputs[0].resize.value = 12.5;
    EXPECT_EQ(codeOf(width), "ok");
    width.outputs[0].resize.value = 0;
    EXPECT_EQ(codeOf(width), "invalidSize");
    // The value is checked even in original mode, where it has no effect on the size; a stored 0
    // or NaN still makes the preset invalid.
    width.outputs[0].resize.mode = ResizeMode::original;
    EXPECT_EQ(codeOf(width), "invalidSize");
    width.outputs[0].resize.value = std::nan("");
    EXPECT_EQ(codeOf(width), "invalidSize");

    Preset box;
    // In dimensions mode the sides count and value doesn't: value stays 0 through all the cases
    // below, and the preset passes as soon as one side is usable. With both sides unset it is
    // refused.
    box.outputs[0].resize = {ResizeMode::dimensions, 0, std::nullopt, std::nullopt};
    EXPECT_EQ(codeOf(box), "invalidSize");
    // 100000 is the largest width accepted; 100001 is refused. At the low end 0 fails, and a
    // height of 1 passes on its own with the width unset.
    box.outputs[0].resize.width = 100000;
    EXPECT_EQ(codeOf(box), "ok");
    box.outputs[0].resize.width = 100001;
    EXPECT_EQ(codeOf(box), "invalidSize");
    box.outputs[0].resize.width = 0;
    EXPECT_EQ(codeOf(box), "invalidSize");
    box.outputs[0].resize.width = std::nullopt;
    box.outputs[0].resize.height = 1;
    EXPECT_EQ(codeOf(box), "ok");
}

// The order these steps fix is: output list and ids, subfolder, bookmark, then the outputs one by
// one. Within an output the suffix comes before the custom name, and the custom name before the
// resize. Callers see just the first code, so moving a check changes which problem is reported.
TEST(PresetValidateTest, CodesComeInOrder) {
    // Every check fails at once: the first one in the order wins, and removing it reveals the next.
    Preset preset;
    preset.subfolderName = "..";
    preset.saveMode = SaveMode::fixed;
    OutputSpec bad = output(OutputFormat::jpeg, "/", FilenameMode::customVariables);
    bad.customName = " ";
    bad.resize = {ResizeMode::width, 0.5, 1000, 500};
    OutputSpec clash1 = output(OutputFormat::png, "/x");
    OutputSpec clash2 = output(OutputFormat::png, "/X");
    clash2.customName = "";
    preset.outputs = {clash1, clash2, bad};
    preset.outputs[1].id = preset.outputs[0].id;
    EXPECT_EQ(codeOf(preset), "output_required");
    // A fresh id clears the duplicate, which was masking the bad subfolder name.
    preset.outputs[1].id = Uuid::random();
    EXPECT_EQ(codeOf(preset), "invalid_subfolder");
    preset.subfolderName = "ok";
    EXPECT_EQ(codeOf(preset), "choose_folder_required");
    preset.folderBookmark = Bytes{9};
    // The first output's suffix is checked before the second output's clash.
    EXPECT_EQ(codeOf(preset), "invalid_suffix");
    // Both suffixes are now legal but equal apart from case. The conflict on the second output is
    // reported although the third still has a bad suffix, which shows that outputs are finished in
    // list order.
    preset.outputs[0].suffix = "-x";
    preset.outputs[1].suffix = "-X";
    EXPECT_EQ(codeOf(preset), "output_path_conflict");
    // Erasing the second output moves the faulty third one to index 1, so the edits below all
    // repair that output.
    preset.outputs.erase(preset.outputs.begin() + 1);
    EXPECT_EQ(codeOf(preset), "invalid_suffix");
    preset.outputs[1].suffix = "";
    EXPECT_EQ(codeOf(preset), "invalid_custom_name");
    preset.outputs[1].customName = "name";
    EXPECT_EQ(codeOf(preset), "invalid_dimension");
    // -1 is a whole number, so it gets past the whole-number check that stopped 0.5 and is caught
    // by the range check instead.
    preset.outputs[1].resize.value = -1;
    EXPECT_EQ(codeOf(preset), "invalidSize");
    preset.outputs[1].resize.value = 640;
    EXPECT_EQ(codeOf(preset), "ok");
}

TEST(ResizeSpecTest, Ratio) {
    // The ratio is target over source along the named side: 500 / 2000 = 0.25 for width, 500 /
    // 1000 = 0.5 for height. Scale divides the percentage by 100, and original gives 1 whatever
    // the source size.
    EXPECT_DOUBLE_EQ((ResizeSpec{ResizeMode::width, 500, {}, {}}).ratio(2000, 1000), 0.25);
    EXPECT_DOUBLE_EQ((ResizeSpec{ResizeMode::scale, 50, {}, {}}).ratio(2000, 1000), 0.5);
    EXPECT_DOUBLE_EQ((ResizeSpec{ResizeMode::height, 500, {}, {}}).ratio(2000, 1000), 0.5);
    EXPECT_DOUBLE_EQ((ResizeSpec{ResizeMode::original, 100, {}, {}}).ratio(2000, 1000), 1);
    // Two sides can ask for two different ratios, so dimensions mode has no single answer and
    // throws, even when both sides are set.
    EXPECT_THROW((ResizeSpec{ResizeMode::dimensions, 100, 10, 10}).ratio(2000, 1000), CodecError);
    EXPECT_THROW((ResizeSpec{ResizeMode::scale, 0, {}, {}}).ratio(2000, 1000), CodecError);
}

TEST(PresetTest, PdfPreset) {
    Preset preset;
    preset.name = "Web";
    preset.quality = Quality::highest;
    preset.outputs = {output(OutputFormat::webp, "-1"), output(OutputFormat::png, "-2"), output(OutputFormat::jpeg)};
    // The copy keeps the preset's settings and the first output's id, but reduces the outputs to
    // one with the original format and an empty suffix. The other two outputs are dropped.
    Preset pdf = preset.pdfPreset();
    ASSERT_EQ(pdf.outputs.size(), 1u);
    EXPECT_EQ(pdf.outputs[0].id, preset.outputs[0].id);
    EXPECT_EQ(pdf.outputs[0].format, OutputFormat::original);
    EXPECT_EQ(pdf.outputs[0].suffix, "");
    EXPECT_EQ(pdf.name, "Web");
    EXPECT_EQ(pdf.quality, Quality::highest);
    // With no first output to build on, the result still holds one output, so a caller can index
    // outputs[0].
    Preset empty;
    empty.outputs.clear();
    EXPECT_EQ(empty.pdfPreset().outputs.size(), 1u);
}

TEST(OutputSchemeTest, Tables) {
    auto icons = makeOutputs(OutputScheme::icons);
    ASSERT_EQ(icons.size(), 6u);
    std::vector<std::int64_t> sizes;
    for (const auto& o : icons) {
        EXPECT_EQ(o.format, OutputFormat::png);
        EXPECT_EQ(o.resize.mode, ResizeMode::dimensions);
        EXPECT_EQ(o.resize.value, 100);
        // Icons are square, and the name and suffix are both derived from the width: 512 gives
        // "Icon 512" and "-512".
        EXPECT_EQ(o.resize.width, o.resize.height);
        EXPECT_EQ(o.name, "Icon " + std::to_string(*o.resize.width));
        EXPECT_EQ(o.suffix, "-" + std::to_string(*o.resize.width));
        EXPECT_FALSE(o.suffixUsesVariables);
        EXPECT_EQ(o.filenameMode, FilenameMode::original);
        sizes.push_back(*o.resize.width);
    }
    EXPECT_EQ(sizes, (std::vector<std::int64_t>{512, 256, 128, 64, 32, 16}));
    // Each call makes new ids, so applying the same scheme twice doesn't produce outputs that
    // share an id.
    EXPECT_NE(makeOutputs(OutputScheme::icons)[0].id, icons[0].id);

    auto web = makeOutputs(OutputScheme::web);
    ASSERT_EQ(web.size(), 4u);
    EXPECT_EQ(web[3].name, "Thumbnail");
    EXPECT_EQ(web[3].suffix, "-thumb");
    EXPECT_EQ(web[3].resize.width, 400);
    // The thumbnail fixes the width alone; the open height is stored as nullopt, not as 0, which
    // validate() would refuse.
    EXPECT_EQ(web[3].resize.height, std::nullopt);
    EXPECT_EQ(web[0].format, OutputFormat::webp);
    auto share = makeOutputs(OutputScheme::share);
    ASSERT_EQ(share.size(), 2u);
    EXPECT_EQ(share[1].name, "Share Small");
    EXPECT_EQ(share[1].resize.width, 1080);
    auto social = makeOutputs(OutputScheme::social);
    ASSERT_EQ(social.size(), 4u);
    EXPECT_EQ(social[2].name, "Landscape");
    EXPECT_EQ(social[2].suffix, "-16x9");
    EXPECT_EQ(social[2].resize.width, 1200);
    // 1200 x 9 / 16 = 675, matching the 16x9 in the suffix.
    EXPECT_EQ(social[2].resize.height, 675);
    EXPECT_EQ(social[3].resize.height, 1920);
    auto product = makeOutputs(OutputScheme::product);
    ASSERT_EQ(product.size(), 2u);
    EXPECT_EQ(product[1].name, "Product Standard");
    EXPECT_EQ(product[1].format, OutputFormat::jpeg);
    // A new scheme is covered as soon as it is in allOutputSchemes: its suffixes must not clash
    // and its sizes must be in range. The raw value names the scheme that failed.
    for (auto scheme : allOutputSchemes) {
        Preset p;
        p.outputs = makeOutputs(scheme);
        EXPECT_EQ(codeOf(p), "ok") << rawValue(scheme);
    }
}

// MARK: naming

TEST(NamingTest, OriginalMode) {
    OutputSpec rule = output(OutputFormat::webp, "-web");
    EXPECT_EQ(rule.filename("photo", ImageFormat::webp, context()), "photo-web.webp");
    // The extension comes from the image format passed in, not from the rule's own format, which
    // is still webp here.
    EXPECT_EQ(rule.filename("photo", ImageFormat::jpeg, context()), "photo-web.jpg");
    // Sizes are supplied below, yet {width} stays as text because suffixUsesVariables is off by
    // default.
    rule.suffix = "-{width}";
    EXPECT_EQ(rule.filename("photo", ImageFormat::png, context(), 800, 600), "photo-{width}.png");
    rule.suffix = "_{index}_{size}";
    rule.suffixUsesVariables = true;
    // The index is padded to three digits, so 7 becomes 007, and {size} joins the sides as
    // 800x600.
    EXPECT_EQ(rule.filename("photo", ImageFormat::png, context(7), 800, 600), "photo_007_800x600.png");
}

TEST(NamingTest, EveryVariable) {
    OutputSpec rule = output(OutputFormat::png, "-{index}-{size}-{width}-{height}-{date}");
    rule.suffixUsesVariables = true;
    // Three digits is a minimum width: 1234 is written in full. {date} keeps the first eight
    // characters of the timestamp and drops the time.
    EXPECT_EQ(rule.filename("a", ImageFormat::apng, context(1234), 16, 9), "a-1234-16x9-16-9-20240305.apng");
    // Without a size the size tokens stay; index and date still expand.
    EXPECT_EQ(rule.filename("a", ImageFormat::gif, context(3)), "a-003-{size}-{width}-{height}-20240305.gif");
    // Each side is handled by itself: with a width of 5 and no height, {width} expands, while
    // {height} and {size}, which needs both, stay.
    EXPECT_EQ(rule.filename("a", ImageFormat::gif, context(3), 5, std::nullopt),
              "a-003-{size}-5-{height}-20240305.gif");
    // Case-sensitive tokens and unknown braces stay.
    rule.suffix = "{size}{Size}{other}{index";
    EXPECT_EQ(rule.filename("a", ImageFormat::tiff, context(1), 2, 3), "a2x3{Size}{other}{index.tiff");
    // A replacement is not expanded again.
    rule.suffix = "{date}{index}";
    // The date is the first eight characters of this made-up timestamp, "{index}0". The real
    // {index} token then adds "001", which gives "{index}0001". Replacing token by token over the
    // whole string would also expand the braces that came from the date.
    EXPECT_EQ(rule.expandedSuffix(OutputNamingContext{1, "{index}0000000000"}, std::nullopt, std::nullopt),
              "{index}0001");
}

TEST(NamingTest, OtherModes) {
    OutputSpec variables = output(OutputFormat::jpeg, "-{date}", FilenameMode::customVariables);
    // The custom name is trimmed before use and replaces the source name, so "ignored" doesn't
    // appear in the result.
    variables.customName = " shot ";
    EXPECT_EQ(variables.filename("ignored", ImageFormat::jpeg, context()), "shot-20240305.jpg");
    OutputSpec custom = output(OutputFormat::jpeg, "-never", FilenameMode::custom);
    custom.customName = "banner";
    // custom mode joins the name and the padded sequence with an underscore and leaves the suffix
    // out. The sequence is what keeps files from one run apart, since the name itself is constant.
    EXPECT_EQ(custom.filename("x", ImageFormat::heic, context(12)), "banner_012.heic");
    EXPECT_EQ(custom.filename("x", ImageFormat::heic, context(1000)), "banner_1000.heic");
    OutputSpec date = output(OutputFormat::jpeg, "-never", FilenameMode::dateTime);
    // dateTime uses the full fourteen digits plus the sequence, so two files from the same second
    // still differ.
    EXPECT_EQ(date.filename("x", ImageFormat::jxl, context(3)), "20240305142233_003.jxl");
    // The extension equals the raw format value except for jpeg, which becomes jpg. Looping over
    // allImageFormats makes a newly added format subject to the same rule.
    for (auto format : allImageFormats)
        EXPECT_EQ(output(OutputFormat::original).filename("f", format, context()),
                  "f." + std::string(format == ImageFormat::jpeg ? "jpg" : rawValue(format)));
}

TEST(NamingTest, UsesVariableNaming) {
    OutputSpec rule = output(OutputFormat::jpeg, "-web");
    rule.suffixUsesVariables = true;
    // In original mode the flag alone isn't enough; the suffix must also contain a token. The
    // steps below show the reverse as well: a token without the flag doesn't count.
    EXPECT_FALSE(rule.usesVariableNaming());
    rule.suffix = "-{height}";
    EXPECT_TRUE(rule.usesVariableNaming());
    rule.suffixUsesVariables = false;
    EXPECT_FALSE(rule.usesVariableNaming());
    rule.filenameMode = FilenameMode::customVariables;
    // customVariables counts as variable naming even with the flag off, whereas custom and
    // dateTime never do, although the suffix still holds a token.
    EXPECT_TRUE(rule.usesVariableNaming());
    rule.filenameMode = FilenameMode::custom;
    EXPECT_FALSE(rule.usesVariableNaming());
    rule.filenameMode = FilenameMode::dateTime;
    EXPECT_FALSE(rule.usesVariableNaming());
}

TEST(NamingContextTest, TimestampInLocalTimeSecondsCut) {
    const char* previous = std::getenv("TZ");
    // The value is copied because the pointer from getenv may stop being valid once setenv runs.
    // Afterwards the pointer serves just to tell whether TZ was set at all.
    std::string saved = previous ? previous : "";
    setenv("TZ", "UTC", 1);
    // tzset makes the C library read the changed TZ; it is repeated after each change so that the
    // conversion uses the intended zone.
    tzset();
    // 2023-12-31 23:59:59.9 UTC.
    Date date = 1704067199.9 - unixToReferenceOffset;
    // The fraction is cut, not rounded: rounding 23:59:59.9 would move the stamp into the next
    // year, 20240101000000.
    EXPECT_EQ(OutputNamingContext::make(5, date).timestamp, "20231231235959");
    EXPECT_EQ(OutputNamingContext::make(5, date).sequence, 5);
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    // Tokyo is nine hours ahead of UTC, so the same instant falls at 08:59:59 on the following
    // day. This proves that local time is used.
    EXPECT_EQ(OutputNamingContext::make(1, date).timestamp, "20240101085959");
    // The time zone is shared by the whole process, so it has to be put back for later tests. An
    // unset TZ is restored by unsetting it, because an empty value means something different. The
    // checks above are EXPECT, not ASSERT, so a failed one doesn't skip this step.
    if (previous) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
    EXPECT_TRUE(OutputNamingContext::make(1, currentDate()).isValid());
    // A valid context has a sequence of at least 1 and a timestamp of exactly fourteen digits. The
    // three cases break one rule each: sequence 0, thirteen digits, and fourteen characters ending
    // in a letter.
    EXPECT_FALSE((OutputNamingContext{0, "20240101000000"}).isValid());
    EXPECT_FALSE((OutputNamingContext{1, "2024010100000"}).isValid());
    EXPECT_FALSE((OutputNamingContext{1, "2024010100000x"}).isValid());
}

TEST(TextTest, TrimAndLowercase) {
    EXPECT_EQ(trimmedWhitespace(" \t\n a b \r\n"), "a b");
    // Trimming covers Unicode spaces too: the ideographic space, the no-break space and the line
    // separator.
    EXPECT_EQ(trimmedWhitespace("\u3000\u00A0x\u2028"), "x");
    EXPECT_EQ(trimmedWhitespace("   "), "");
    EXPECT_EQ(unicodeLowercased("ÀBC Ω"), "àbc ω");
    // Composition merges the letter and the combining accent into one code point, which lets names
    // typed in either form compare as equal.
    EXPECT_EQ(canonicalComposed("e\xCC\x81"), "\xC3\xA9");
}

// MARK: stored form

TEST(PresetCodingTest, RoundTrip) {
    Preset preset;
    preset.id = Uuid::random();
    preset.name = "Web / Shop";
    preset.revision = 42;
    preset.quality = Quality::smallest;
    preset.saveMode = SaveMode::fixed;
    // Zero, 255 and the line-break bytes check that binary data survives being stored as text.
    preset.folderBookmark = Bytes{0, 255, 10, 13};
    preset.folderPath = "/home/u/out";
    preset.useSubfolder = false;
    preset.overwrite = true;
    preset.outputs = makeOutputs(OutputScheme::social);
    // This value needs seventeen significant digits; written with fewer, it would read back as a
    // different double and the equality below would fail. The unset width next to a set height
    // checks that null and a number stay distinct.
    preset.outputs[0].resize = {ResizeMode::scale, 33.333333333333336, std::nullopt, 7};
    preset.outputs[1].filenameMode = FilenameMode::customVariables;
    preset.outputs[1].customName = "c";
    preset.outputs[1].suffixUsesVariables = true;
    EXPECT_EQ(fromJson<Preset>(toJson(preset)), preset);
    for (auto& options : {ProcessingOptions{}, ProcessingOptions{CollisionPolicy::skip, false, "00ff00", true,
                                                                ResizeFit::inside}})
        EXPECT_EQ(fromJson<ProcessingOptions>(toJson(options)), options);
    OutputNamingContext naming{3, "20240101000000"};
    EXPECT_EQ(fromJson<OutputNamingContext>(toJson(naming)), naming);
}

TEST(PresetCodingTest, ExactText) {
    OutputSpec rule;
    // The id is fixed because a default one differs from run to run and couldn't be matched
    // against literal text.
    rule.id = Uuid::fromString("11111111-2222-3333-4444-555555555555");
    rule.format = OutputFormat::webp;
    rule.resize = {ResizeMode::width, 800, std::nullopt, 500};
    rule.suffix = "-a/b";
    // The text is compared byte for byte, so key order, the explicit null for an unset width and
    // the escaped slash are all part of the stored form.
    EXPECT_EQ(toJson(rule),
              R"({"id":"11111111-2222-3333-4444-555555555555","name":"","format":"webp",)"
              R"("resize":{"mode":"width","value":800,"width":null,"height":500},"suffix":"-a\/b",)"
              R"("suffixUsesVariables":false,"filenameMode":"original","customName":""})");
    EXPECT_EQ(toJson(ProcessingOptions{}),
              R"({"collision":"keepBoth","keepMetadata":true,"matteHex":"FFFFFF","allowUpscale":false,"resizeFit":"cover"})");
    EXPECT_EQ(toJson(OutputNamingContext{7, "20240305142233"}), R"({"sequence":7,"timestamp":"20240305142233"})");
    ResizeSpec nan{ResizeMode::scale, std::nan(""), 1, 1};
    // JSON has no way to write NaN, so encoding must throw instead of producing text that couldn't
    // be read back.
    EXPECT_THROW(toJson(nan), json::EncodeError);
}

TEST(PresetCodingTest, MissingKeysAndDefaults) {
    auto rule = fromJson<OutputSpec>(
        R"({"id":"11111111-2222-3333-4444-555555555555","format":"png","resize":{"mode":"original","value":100},"suffix":"s"})");
    EXPECT_EQ(rule.name, "");
    EXPECT_FALSE(rule.suffixUsesVariables);
    EXPECT_EQ(rule.filenameMode, FilenameMode::original);
    EXPECT_EQ(rule.customName, "");
    // A missing width or height key takes the default, 1000 or 500. An explicit null, as in the
    // next document, means the side is unset, so the two must not be treated alike when reading.
    EXPECT_EQ(rule.resize.width, 1000);
    EXPECT_EQ(rule.resize.height, 500);
    auto named = fromJson<OutputSpec>(
        R"({"id":"11111111-2222-3333-4444-555555555555","name":null,"format":"png","resize":{"mode":"dimensions","value":100,"width":null,"height":800},"suffix":"","filenameMode":null,"extra":[1,2]})");
    // For name and filenameMode null acts like a missing key, and the unknown key "extra" is
    // skipped.
    EXPECT_EQ(named.name, "");
    EXPECT_EQ(named.resize.width, std::nullopt);
    EXPECT_EQ(named.resize.height, 800);
    EXPECT_EQ(named.id.string(), "11111111-2222-3333-4444-555555555555");
    auto lower = fromJson<OutputSpec>(
        R"({"id":"abcdefab-2222-3333-4444-555555555555","format":"png","resize":{"mode":"original","value":1},"suffix":""})");
    // Ids are read in either case and written in upper case, so comparing raw id text from a file
    // with string() can give a false mismatch.
    EXPECT_EQ(lower.id.string(), "ABCDEFAB-2222-3333-4444-555555555555");
    auto options = fromJson<ProcessingOptions>("{}");
    EXPECT_EQ(options, ProcessingOptions{});
    // A null option counts as missing and takes the default, which is true here, not false.
    EXPECT_TRUE(fromJson<ProcessingOptions>(R"({"keepMetadata":null})").keepMetadata);
}

struct StrictCase {
    // Used as the test name suffix, so it must be unique within the table and hold just letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    std::string json;
};

// Returns a complete valid preset with one piece of text swapped. An empty replaceFrom returns it
// unchanged; the early return matters because find() matches an empty string at position 0 and the
// replacement would land in front of the document.
std::string presetWith(const std::string& replaceFrom, const std::string& replaceTo) {
    std::string text =
        R"({"id":"00000000-0000-0000-0000-000000000001","name":"","revision":1,"quality":3,"saveMode":"original",)"
        R"("folderPath":"","useSubfolder":true,"subfolderName":"mirelo","overwrite":false,"outputs":[)"
        R"({"id":"11111111-2222-3333-4444-555555555555","name":"","format":"original",)"
        R"("resize":{"mode":"original","value":100,"width":1000,"height":500},"suffix":"",)"
        R"("suffixUsesVariables":false,"filenameMode":"original","customName":""}]})";
    if (replaceFrom.empty()) return text;
    // Just the first match is replaced, so "name" hits the preset's own name and not the output's.
    // The leading quote in patterns such as "mode" keeps them from matching inside "saveMode" or
    // "filenameMode".
    auto at = text.find(replaceFrom);
    // Throwing here means that a change to the baseline text can't quietly turn a table row into a
    // test of the unmodified document.
    if (at == std::string::npos) throw std::logic_error("no " + replaceFrom);
    return text.replace(at, replaceFrom.size(), replaceTo);
}

class PresetStrictTest : public ::testing::TestWithParam<StrictCase> {};

// The failure must come from decoding itself; validate() isn't called, so a row that merely holds
// an invalid setting doesn't belong in this table.
TEST_P(PresetStrictTest, Fails) { EXPECT_THROW(fromJson<Preset>(GetParam().json), json::DecodeError); }

// Most rows change one spot of the valid baseline, so the failure can be traced to that spot. The
// preset's own name is required and may not be null, unlike an output's name. Numbers must have
// the right kind and range: quality refuses 0, 6, 3.5 and "3", and a flag refuses 0 in place of
// false.
INSTANTIATE_TEST_SUITE_P(
    Table, PresetStrictTest,
    ::testing::Values(
        StrictCase{"noOverwrite", presetWith(R"(,"overwrite":false)", "")},
        StrictCase{"noName", presetWith(R"("name":"",)", "")},
        StrictCase{"nullName", presetWith(R"("name":"",)", R"("name":null,)")},
        StrictCase{"quality0", presetWith(R"("quality":3)", R"("quality":0)")},
        StrictCase{"quality6", presetWith(R"("quality":3)", R"("quality":6)")},
        StrictCase{"qualityText", presetWith(R"("quality":3)", R"("quality":"3")")},
        StrictCase{"qualityFraction", presetWith(R"("quality":3)", R"("quality":3.5)")},
        StrictCase{"revisionFraction", presetWith(R"("revision":1)", R"("revision":1.5)")},
        StrictCase{"saveModeUnknown", presetWith(R"("saveMode":"original")", R"("saveMode":"Original")")},
        StrictCase{"badBookmark", presetWith(R"("folderPath")", R"("folderBookmark":"***","folderPath")")},
        StrictCase{"bookmarkNumber", presetWith(R"("folderPath")", R"("folderBookmark":5,"folderPath")")},
        StrictCase{"badId", presetWith(R"("id":"00000000-0000-0000-0000-000000000001")", R"("id":"base")")},
        StrictCase{"outputsObject", presetWith(R"("outputs":[)", R"("outputs":{"a":)")},
        StrictCase{"noSuffix", presetWith(R"("suffix":"",)", "")},
        StrictCase{"noFormat", presetWith(R"("format":"original",)", "")},
        StrictCase{"formatGif", presetWith(R"("format":"original")", R"("format":"gif")")},
        StrictCase{"filenameModeUnknown", presetWith(R"("filenameMode":"original")", R"("filenameMode":"date")")},
        StrictCase{"flagNumber", presetWith(R"("suffixUsesVariables":false)", R"("suffixUsesVariables":0)")},
        StrictCase{"noResize", presetWith(R"("resize":{"mode":"original","value":100,"width":1000,"height":500},)", "")},
        StrictCase{"noMode", presetWith(R"("mode":"original",)", "")},
        StrictCase{"modeUnknown", presetWith(R"("mode":"original")", R"("mode":"fit")")},
        StrictCase{"noValue", presetWith(R"("value":100,)", "")},
        StrictCase{"valueText", presetWith(R"("value":100)", R"("value":"100")")},
        StrictCase{"widthFraction", presetWith(R"("width":1000)", R"("width":1000.5)")},
        StrictCase{"heightText", presetWith(R"("height":500)", R"("height":"500")")},
        StrictCase{"truncated", presetWith("", "").substr(0, 100)},
        StrictCase{"notObject", "[]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Proves that the unmodified text reads. Without it the whole strict table could pass because of a
// mistake in the baseline.
TEST(PresetCodingTest, BaselineOfStrictTableReads) {
    Preset preset = fromJson<Preset>(presetWith("", ""));
    EXPECT_EQ(preset.outputs.size(), 1u);
    // These variants mark the limits of strictness: an unknown key is skipped even when it holds
    // an object, a null bookmark counts as none, and 3.0 passes as a whole number while the table
    // refuses 3.5.
    EXPECT_NO_THROW(fromJson<Preset>(presetWith(R"("outputs":[)", R"("extra":{"x":1},"outputs":[)")));
    EXPECT_NO_THROW(fromJson<Preset>(presetWith(R"("folderPath")", R"("folderBookmark":null,"folderPath")")));
    EXPECT_NO_THROW(fromJson<Preset>(presetWith(R"("quality":3)", R"("quality":3.0)")));
    // An empty outputs array reads; validate refuses it.
    Preset empty = fromJson<Preset>(
        R"({"id":"00000000-0000-0000-0000-000000000001","name":"","revision":1,"quality":3,"saveMode":"ask","folderPath":"","useSubfolder":true,"subfolderName":"m","overwrite":false,"outputs":[]})");
    EXPECT_TRUE(empty.outputs.empty());
}

// Options may be left out, but a value that is present must be of the right type and match a known
// raw value exactly. OutputNamingContext has no such defaults: a missing timestamp or a sequence
// given as text throws.
TEST(PresetCodingTest, OptionsStrict) {
    EXPECT_THROW(fromJson<ProcessingOptions>(R"({"collision":"replace"})"), json::DecodeError);
    EXPECT_THROW(fromJson<ProcessingOptions>(R"({"keepMetadata":"yes"})"), json::DecodeError);
    EXPECT_THROW(fromJson<ProcessingOptions>(R"({"resizeFit":"Cover"})"), json::DecodeError);
    EXPECT_THROW(fromJson<ProcessingOptions>(R"({"matteHex":0})"), json::DecodeError);
    EXPECT_THROW(fromJson<ProcessingOptions>("[]"), json::DecodeError);
    EXPECT_THROW(fromJson<OutputNamingContext>(R"({"sequence":1})"), json::DecodeError);
    EXPECT_THROW(fromJson<OutputNamingContext>(R"({"sequence":"1","timestamp":"x"})"), json::DecodeError);
}

}  // namespace
}  // namespace mirelo

namespace mirelo {
namespace {

TEST(PreviewFilenameTest, GeometryAndResolvedFormat) {
    OutputSpec rule;
    rule.format = OutputFormat::png;
    rule.suffix = "-{size}-{width}-{height}";
    rule.suffixUsesVariables = true;
    ProcessingOptions options;
    OutputNamingContext naming{1, "20240101000000"};
    // The last argument decides between the two PNG kinds: a GIF source with 12 resolves to apng,
    // and with 1 to plain png. No resize is set, so the tokens show the source size.
    EXPECT_EQ(rule.previewFilename("anim", ImageFormat::gif, 400, 300, naming, options, 12),
              "anim-400x300-400-300.apng");
    EXPECT_EQ(rule.previewFilename("still", ImageFormat::gif, 400, 300, naming, options, 1),
              "still-400x300-400-300.png");
    rule.resize = {ResizeMode::width, 200, 1000, 500};
    // Width 200 from 400 is a ratio of 0.5, so the height becomes 150. The tokens show the size
    // after resizing, not the source size.
    EXPECT_EQ(rule.previewFilename("p", ImageFormat::jpeg, 400, 300, naming, options, 1), "p-200x150-200-150.png");
    rule.format = OutputFormat::original;
    // An original format resolves to the source's own format, hence jpg.
    EXPECT_EQ(rule.previewFilename("p", ImageFormat::jpeg, 400, 300, naming, options, 1), "p-200x150-200-150.jpg");
    rule.resize = {ResizeMode::dimensions, 100, std::nullopt, std::nullopt};
    // With neither side given no target size can be worked out, and the preview returns nullopt
    // instead of throwing as ratio() does.
    EXPECT_EQ(rule.previewFilename("p", ImageFormat::jpeg, 400, 300, naming, options, 1), std::nullopt);
    rule.resize = {ResizeMode::dimensions, 100, 100, 100};
    options.resizeFit = ResizeFit::inside;
    // Fitting 300x200 inside 100x100 uses the smaller ratio, 100 / 300. The height is 200 / 3 =
    // 66.67 and is cut to 66, so a preview that rounded would show 67 and fail here.
    EXPECT_EQ(rule.previewFilename("p", ImageFormat::jpeg, 300, 200, naming, options, 1), "p-100x66-100-66.jpg");
}

}  // namespace
}  // namespace mirelo
