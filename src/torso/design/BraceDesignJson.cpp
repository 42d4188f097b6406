/*
 * Turns brace designs, pads and clinical records into JSON objects and back. A reader fills a
 * default-constructed record through small typed helpers, which write only a value they accept,
 * and hands the record over once it is complete. The key strings are the only link between a
 * writer and its reader, so both sides must be changed together. Equality of two designs is
 * decided on their written JSON, which makes braceDesignToJson the list of what counts as a
 * difference. Nothing is kept between calls.
 */
#include "torso/design/BraceDesignJson.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace fendral::scoliosis {

namespace {

// Strings pass through UTF-8 here and in readString, so non-ASCII text survives a write followed
// by a read.
QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// The count must not exceed the storage behind the pointer. The design writer passes 8 for the two
// sector tables and 5 for the strap offsets, and these numbers must follow the arrays if their
// sizes change.
QJsonArray numbers(const double* values, int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(values[i]);
    return array;
}

// A plain number: taken only from a JSON number, then clamped.
void readNumber(const QJsonObject& o, const char* key, double& field, double lo, double hi)
{
    // A missing key gives an undefined value, for which isDouble() is false, so absent and
    // mistyped fields take the same path. The finite test comes before the clamp because a NaN
    // would pass through std::clamp unchanged. With limits 10 and 400, the number 500 becomes 400,
    // while the string "500" changes nothing.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble() && std::isfinite(v.toDouble()))
        field = std::clamp(v.toDouble(), lo, hi);
}

// The form without limits serves pad and text offsets, trim heights, kyphosis and lordosis, and
// also angles, which the callers wrap afterwards.
void readNumber(const QJsonObject& o, const char* key, double& field)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble() && std::isfinite(v.toDouble()))
        field = v.toDouble();
}

// An integral JSON number, or false.
bool integral(const QJsonValue& v, long long& out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The bound of 1e15 keeps the cast inside long long and below 2^53, where a double still holds
    // each whole number exactly. So 3.0 gives 3, while 3.5 and 1e16 are refused and leave out
    // unchanged.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e15)
        return false;
    out = static_cast<long long>(d);
    return true;
}

// An enumeration: taken when integral and inside lo..hi.
template <typename T> void readEnum(const QJsonObject& o, const char* key, T& field, long long lo, long long hi)
{
    long long n = 0;
    // An out-of-range number is ignored and not pulled to the nearest limit, because the
    // neighbouring value would be a different choice. A pad kind of 7 with limits 0 to 3 keeps the
    // default and does not become 3.
    if (integral(o.value(QLatin1String(key)), n) && n >= lo && n <= hi)
        field = static_cast<T>(n);
}

// A count: taken when integral, then clamped.
template <typename T> void readClampedInt(const QJsonObject& o, const char* key, T& field, long long lo, long long hi)
{
    long long n = 0;
    // A level of 25 with limits 0 to 18 becomes 18, while 2.5 is not integral and keeps the
    // default. The clamp runs in long long before the cast, so a large value cannot wrap round in
    // a narrower field.
    if (integral(o.value(QLatin1String(key)), n))
        field = static_cast<T>(std::clamp(n, lo, hi));
}

// Numbers are not taken as flags: a 0 or 1 in place of false or true leaves the field as it was.
void readBool(const QJsonObject& o, const char* key, bool& field)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isBool())
        field = v.toBool();
}

// Unlike the number helpers, this one keeps no default: a missing or non-string value gives an
// empty string, which the caller then stores. The limit counts UTF-16 units, so the UTF-8 result
// can be longer in bytes than maxUnits. A negative limit means no cut.
std::string readString(const QJsonObject& o, const char* key, int maxUnits = -1)
{
    QString s = o.value(QLatin1String(key)).toString();
    if (maxUnits >= 0)
        s.truncate(maxUnits);
    return s.toStdString();
}

// A value that is not an array is read as an empty one and leaves the table alone. Inside an array
// a non-number becomes 0 and does not keep the old entry, so [5, "x"] sets the first two entries
// to 5 and 0 and keeps the rest. Surplus elements are ignored, and no range is applied.
template <std::size_t N> void readFixedArray(const QJsonValue& value, std::array<double, N>& table)
{
    const QJsonArray array = value.toArray();
    for (int i = 0; i < int(N) && i < array.size(); ++i)
        table[std::size_t(i)] = array.at(i).isDouble() ? array.at(i).toDouble() : 0.0;
}

} // namespace

// Brings an angle in degrees into the range above -180 up to and including 180, so each direction
// has one value. 190 gives a remainder of 10 and then -170; -190 gives -10, which is lifted to 350
// and ends as 170. Both -180 and 180 leave a remainder of 0, which the <= turns into 360, so both
// come out as 180. Applied to the difference of two angles, it gives the shorter signed way round,
// and the feature layout depends on that.
double wrapTorsoAngle(double a)
{
    if (!std::isfinite(a))
        return 0.0;
    double r = std::fmod(a + 180.0, 360.0);
    if (r <= 0.0)
        r += 360.0;
    return r - 180.0;
}

void readSectorOffsets(const QJsonValue& value, SectorTable& table)
{
    readFixedArray(value, table);
}

// Values are written as they stand, without the limits that bracePadFromJson applies, so a pad 5
// wide is written as 5 and comes back as 10.
QJsonObject bracePadToJson(const BracePad& p)
{
    return QJsonObject{{"name", text(p.name)}, {"kind", p.kind},       {"group", p.group}, {"anchor", p.anchor},
                       {"level", p.level},     {"offsetZ", p.offsetZ}, {"angle", p.angle}, {"width", p.width},
                       {"height", p.height},   {"depth", p.depth},     {"tilt", p.tilt},   {"plateau", p.plateau},
                       {"enabled", p.enabled}};
}

// An empty object gives a pad with default fields and an empty name. The design reader depends on
// this for an element of "pads" that is not an object.
BracePad bracePadFromJson(const QJsonObject& o)
{
    BracePad p;
    p.name = readString(o, "name");
    readEnum(o, "kind", p.kind, 0, 3);
    readEnum(o, "group", p.group, 0, 2);
    readEnum(o, "anchor", p.anchor, 0, 8);
    readClampedInt(o, "level", p.level, 0, 18);
    readNumber(o, "offsetZ", p.offsetZ);
    readNumber(o, "angle", p.angle);
    // Wrapped and not clamped, because angles go round: 190 is the same direction as -170, while a
    // clamp would move the pad to 180. The default is wrapped too when the key is absent.
    p.angle = wrapTorsoAngle(p.angle);
    readNumber(o, "width", p.width, 10, 400);
    readNumber(o, "height", p.height, 10, 400);
    readNumber(o, "depth", p.depth, -30, 40);
    readNumber(o, "tilt", p.tilt, -80, 80);
    readNumber(o, "plateau", p.plateau, 0, 0.9);
    readBool(o, "enabled", p.enabled);
    return p;
}

// Each nested group is looked up by the same name in braceDesignFromJson. A field added here also
// takes part in operator==, and without a matching read it would be written but lost on loading.
QJsonObject braceDesignToJson(const BraceDesign& d)
{
    QJsonArray pads;
    for (const BracePad& pad : d.pads)
        pads.append(bracePadToJson(pad));
    const BraceCorrection& c = d.correction;
    const BraceTrim& t = d.trim;
    const QJsonArray rgb{d.appearance.rgb[0], d.appearance.rgb[1], d.appearance.rgb[2]};
    return QJsonObject{
        {"version", d.version},
        {"template", text(d.templateId)},
        {"paradigm", d.paradigm},
        {"wearMode", d.wearMode},
        {"valid", d.valid},
        {"correction", QJsonObject{{"thoracicShift", c.thoracicShift},
                                   {"thoracicDerotation", c.thoracicDerotation},
                                   {"lumbarShift", c.lumbarShift},
                                   {"lumbarDerotation", c.lumbarDerotation},
                                   {"sagittalThoracic", c.sagittalThoracic},
                                   {"pelvisShift", c.pelvisShift},
                                   {"lockPelvis", c.lockPelvis}}},
        {"pads", pads},
        {"trim", QJsonObject{{"axillaRight", t.axillaRight},
                             {"axillaLeft", t.axillaLeft},
                             {"xiphoid", t.xiphoid},
                             {"scapula", t.scapula},
                             {"pubis", t.pubis},
                             {"sacrum", t.sacrum},
                             {"iliacCrest", t.iliacCrest},
                             {"trochanter", t.trochanter},
                             {"trochanterExtLeft", t.trochanterExtLeft},
                             {"trochanterExtRight", t.trochanterExtRight},
                             {"upperOffsets", numbers(t.upperOffsets.data(), 8)},
                             {"lowerOffsets", numbers(t.lowerOffsets.data(), 8)},
                             {"flare", t.flare},
                             {"flareBand", t.flareBand}}},
        {"opening",
         QJsonObject{{"type", d.opening.type}, {"gap", d.opening.gap}, {"angleOffset", d.opening.angleOffset}}},
        {"straps", QJsonObject{{"count", d.straps.count},
                               {"slotLength", d.straps.slotLength},
                               {"slotWidth", d.straps.slotWidth},
                               {"edgeDistance", d.straps.edgeDistance},
                               {"offsets", numbers(d.straps.offsets.data(), 5)}}},
        {"perforation", QJsonObject{{"pattern", d.perforation.pattern},
                                    {"diameter", d.perforation.diameter},
                                    {"slotLength", d.perforation.slotLength},
                                    {"spacing", d.perforation.spacing},
                                    {"edgeMargin", d.perforation.edgeMargin},
                                    {"padKeepOut", d.perforation.padKeepOut},
                                    {"allowInExpansions", d.perforation.allowInExpansions}}},
        {"emboss", QJsonObject{{"enabled", d.emboss.enabled},
                               {"text", text(d.emboss.text)},
                               {"letterHeight", d.emboss.letterHeight},
                               {"relief", d.emboss.relief},
                               {"angle", d.emboss.angle},
                               {"offsetZ", d.emboss.offsetZ}}},
        {"shell", QJsonObject{{"wall", d.shell.wall},
                              {"edgeWall", d.shell.edgeWall},
                              {"edgeFalloff", d.shell.edgeFalloff},
                              {"material", d.shell.material},
                              {"method", d.shell.method}}},
        {"mouldBlock", QJsonObject{{"width", d.mouldBlock.width},
                                   {"depth", d.mouldBlock.depth},
                                   {"height", d.mouldBlock.height},
                                   {"margin", d.mouldBlock.margin},
                                   {"allowance", d.mouldBlock.allowance},
                                   {"foam", d.mouldBlock.foam}}},
        {"appearance", QJsonObject{{"rgb", rgb}, {"pattern", text(d.appearance.pattern)}}},
    };
}

bool braceDesignFromJson(const QJsonObject& o, BraceDesign& out, QString* error)
{
    if (o.isEmpty()) {
        if (error)
            *error = QStringLiteral("empty");
        return false;
    }
    // The design is built in a local and moved to the caller at the end, so out does not hold a
    // half-read design at any point.
    BraceDesign d;
    long long version = 0;
    // The version is stored but not compared with anything here, so designs of different versions
    // are read by the same rules. The clamp stops a large value from wrapping when it is narrowed
    // to 32 bits: 5000000000 becomes 2147483647.
    if (integral(o.value(QLatin1String("version")), version))
        d.version = static_cast<std::int32_t>(std::clamp<long long>(version, INT32_MIN, INT32_MAX));
    d.templateId = readString(o, "template");
    readEnum(o, "paradigm", d.paradigm, 0, 2);
    readEnum(o, "wearMode", d.wearMode, 0, 1);
    // This must come before readBool, which leaves the field untouched when the key is missing or
    // is not a boolean.
    d.valid = true;
    readBool(o, "valid", d.valid);

    // A missing or mistyped group becomes an empty object, so its number, flag and enumeration
    // reads find nothing and those fields stay at their defaults. The groups below work the same
    // way, except that their strings become empty and foam becomes 0.
    const QJsonObject c = o.value(QLatin1String("correction")).toObject();
    BraceCorrection& k = d.correction;
    readNumber(c, "thoracicShift", k.thoracicShift, -40, 40);
    readNumber(c, "lumbarShift", k.lumbarShift, -40, 40);
    readNumber(c, "thoracicDerotation", k.thoracicDerotation, -30, 30);
    readNumber(c, "lumbarDerotation", k.lumbarDerotation, -30, 30);
    readNumber(c, "sagittalThoracic", k.sagittalThoracic, -20, 20);
    readNumber(c, "pelvisShift", k.pelvisShift, -30, 30);
    readBool(c, "lockPelvis", k.lockPelvis);

    // Each array element yields one pad, even an element that is not an object, so positions in
    // the list are kept. The loop itself sets no limit on the number of pads.
    for (const QJsonValue& pad : o.value(QLatin1String("pads")).toArray())
        d.pads.push_back(bracePadFromJson(pad.toObject()));

    const QJsonObject t = o.value(QLatin1String("trim")).toObject();
    BraceTrim& r = d.trim;
    readNumber(t, "axillaRight", r.axillaRight);
    readNumber(t, "axillaLeft", r.axillaLeft);
    readNumber(t, "xiphoid", r.xiphoid);
    readNumber(t, "scapula", r.scapula);
    readNumber(t, "pubis", r.pubis);
    readNumber(t, "sacrum", r.sacrum);
    readNumber(t, "iliacCrest", r.iliacCrest);
    readNumber(t, "trochanter", r.trochanter);
    readBool(t, "trochanterExtLeft", r.trochanterExtLeft);
    readBool(t, "trochanterExtRight", r.trochanterExtRight);
    readSectorOffsets(t.value(QLatin1String("upperOffsets")), r.upperOffsets);
    readSectorOffsets(t.value(QLatin1String("lowerOffsets")), r.lowerOffsets);
    readNumber(t, "flare", r.flare, 0, 45);
    readNumber(t, "flareBand", r.flareBand, 0, 60);

    const QJsonObject op = o.value(QLatin1String("opening")).toObject();
    readEnum(op, "type", d.opening.type, 0, 2);
    readNumber(op, "gap", d.opening.gap, 0, 60);
    readNumber(op, "angleOffset", d.opening.angleOffset, -60, 60);

    const QJsonObject st = o.value(QLatin1String("straps")).toObject();
    // The limit of 5 matches the five strap offsets read below and the five candidate heights in
    // strapLevels, both of which are used by index up to this count.
    readClampedInt(st, "count", d.straps.count, 0, 5);
    readNumber(st, "slotLength", d.straps.slotLength, 10, 60);
    readNumber(st, "slotWidth", d.straps.slotWidth, 2, 12);
    readNumber(st, "edgeDistance", d.straps.edgeDistance, 8, 80);
    readFixedArray(st.value(QLatin1String("offsets")), d.straps.offsets);

    const QJsonObject pf = o.value(QLatin1String("perforation")).toObject();
    readEnum(pf, "pattern", d.perforation.pattern, 0, 2);
    readNumber(pf, "diameter", d.perforation.diameter, 3, 40);
    readNumber(pf, "slotLength", d.perforation.slotLength, 6, 80);
    readNumber(pf, "spacing", d.perforation.spacing, 6, 80);
    readNumber(pf, "edgeMargin", d.perforation.edgeMargin, 0, 60);
    readNumber(pf, "padKeepOut", d.perforation.padKeepOut, 0, 60);
    readBool(pf, "allowInExpansions", d.perforation.allowInExpansions);

    const QJsonObject em = o.value(QLatin1String("emboss")).toObject();
    readBool(em, "enabled", d.emboss.enabled);
    // The length matters beyond the label itself, because the feature layout keeps ventilation
    // holes out of an area that widens with the text.
    d.emboss.text = readString(em, "text", 40);
    readNumber(em, "letterHeight", d.emboss.letterHeight, 5, 40);
    readNumber(em, "relief", d.emboss.relief, 0.4, 4);
    readNumber(em, "angle", d.emboss.angle);
    d.emboss.angle = wrapTorsoAngle(d.emboss.angle);
    readNumber(em, "offsetZ", d.emboss.offsetZ);

    const QJsonObject sh = o.value(QLatin1String("shell")).toObject();
    readNumber(sh, "wall", d.shell.wall, 1.5, 8);
    readNumber(sh, "edgeWall", d.shell.edgeWall, 1, 8);
    readNumber(sh, "edgeFalloff", d.shell.edgeFalloff, 0, 80);
    readEnum(sh, "material", d.shell.material, 0, 4);
    readEnum(sh, "method", d.shell.method, 0, 3);

    const QJsonObject mb = o.value(QLatin1String("mouldBlock")).toObject();
    readNumber(mb, "width", d.mouldBlock.width, 100, 2000);
    readNumber(mb, "depth", d.mouldBlock.depth, 100, 2000);
    readNumber(mb, "height", d.mouldBlock.height, 100, 2000);
    readNumber(mb, "margin", d.mouldBlock.margin, 0, 150);
    readNumber(mb, "allowance", d.mouldBlock.allowance, 0, 30);
    long long foam = 0;
    // Anything except the number 1 gives 0, including true, 2 and a missing key, so unlike the
    // enumerations this field does not fall back to its default.
    d.mouldBlock.foam = integral(mb.value(QLatin1String("foam")), foam) && foam == 1 ? 1 : 0;

    const QJsonObject ap = o.value(QLatin1String("appearance")).toObject();
    const QJsonArray rgb = ap.value(QLatin1String("rgb")).toArray();
    // Each channel is judged alone: [300, -5] gives 255 and 0 and leaves the third channel at its
    // default. A value such as 127.5 is not integral, so its channel keeps the default as well.
    for (int i = 0; i < 3 && i < rgb.size(); ++i) {
        long long n = 0;
        if (integral(rgb.at(i), n))
            d.appearance.rgb[std::size_t(i)] = static_cast<std::int32_t>(std::clamp(n, 0LL, 255LL));
    }
    d.appearance.pattern = readString(ap, "pattern", 60);

    out = std::move(d);
    return true;
}

// Curves are written whatever their Cobb angle, while the reader drops some of them, so a list can
// come back shorter than it was written.
QJsonObject clinicalDataToJson(const ClinicalData& c)
{
    QJsonArray curves;
    for (const RadiographCurve& k : c.radiographCurves)
        curves.append(QJsonObject{{"region", k.region},
                                  {"cobb", k.cobb},
                                  {"upper", k.upper},
                                  {"lower", k.lower},
                                  {"apex", k.apex},
                                  {"convexRight", k.convexRight},
                                  {"endsEntered", k.endsEntered}});
    return QJsonObject{{"radiographCurves", curves},
                       {"kyphosis", c.kyphosis},
                       {"lordosis", c.lordosis},
                       {"age", c.age},
                       {"sex", c.sex},
                       {"risser", c.risser},
                       {"sanders", c.sanders},
                       {"menarche", c.menarche},
                       {"monthsSinceMenarche", c.monthsSinceMenarche},
                       {"previousTreatment", c.previousTreatment},
                       {"rigoOverride", c.rigoOverride}};
}

// An empty object is accepted here and gives a record of defaults, in contrast to
// braceDesignFromJson.
bool clinicalDataFromJson(const QJsonObject& o, ClinicalData& out)
{
    ClinicalData c;
    for (const QJsonValue& value : o.value(QLatin1String("radiographCurves")).toArray()) {
        const QJsonObject e = value.toObject();
        RadiographCurve k;
        readEnum(e, "region", k.region, 0, 2);
        readNumber(e, "cobb", k.cobb, 0, 120);
        // The three levels are clamped separately and their order is not checked, so code using a
        // curve cannot assume that upper, apex and lower follow one another.
        readClampedInt(e, "upper", k.upper, 0, 18);
        readClampedInt(e, "lower", k.lower, 0, 18);
        readClampedInt(e, "apex", k.apex, 0, 18);
        readBool(e, "convexRight", k.convexRight);
        readBool(e, "endsEntered", k.endsEntered);
        // The test sees the clamped value: a negative angle has already become 0 and drops the
        // curve, while 130 is kept as 120.
        if (k.cobb > 0.0)
            c.radiographCurves.push_back(k);
    }
    readNumber(o, "kyphosis", c.kyphosis);
    readNumber(o, "lordosis", c.lordosis);
    readNumber(o, "age", c.age, 0, 99);
    readEnum(o, "sex", c.sex, 0, 2);
    readEnum(o, "menarche", c.menarche, 0, 2);
    // This field and rigoOverride can reach callers as -1, so using either as an index needs a
    // check first.
    readClampedInt(o, "risser", c.risser, -1, 5);
    readClampedInt(o, "sanders", c.sanders, 0, 8);
    readClampedInt(o, "monthsSinceMenarche", c.monthsSinceMenarche, 0, 240);
    readClampedInt(o, "rigoOverride", c.rigoOverride, -1, 8);
    readBool(o, "previousTreatment", c.previousTreatment);
    out = std::move(c);
    return true;
}

// Compares the complete written forms, so the order of the pads matters and numbers must match
// without tolerance. Each call builds two JSON trees, which is worth knowing before using it in a
// tight loop.
bool operator==(const BraceDesign& a, const BraceDesign& b)
{
    return braceDesignToJson(a) == braceDesignToJson(b);
}

} // namespace fendral::scoliosis
