#pragma once
// The typed access functions through which every field of a server message is read, and the small
// formatting and geometry helpers the screens share. GS derives from GSHelpers, so the usual spelling
// at a call site is GS::checkINTParseAndGetValue(data, "si", 0).
//
// Access rules, shared by all six readers:
//   - a key that is absent yields the caller's default;
//   - a key that is present yields its value read from the value's *text form*, and a present value
//     whose text form does not parse yields the type's zero (0, 0.0, false, ""), never the default;
//   - they never throw; an `obj` that is null or not a JSON object is treated as having no keys (every
//     read yields the default) and logs one warning line, since it is a caller's mistake.
//
// Text form of a value:
//   string         the JSON text of the string: its characters in double quotes, with the escape
//                  sequences JSON needs (\" \\ \n \uXXXX for control characters) kept as escapes
//   number         plain decimal notation (2, -7, 2.5, 0.0001, 100000000000000000000; never exponents)
//   true / false   "true" / "false"
//   null           "null"
//   object, array  the compact JSON text, keys in sorted order
//
// Consequences callers rely on: the string "2" and the number 2 read as int 2; the number 2.5, null and
// "x" read as int 0; a bool is true only for the JSON literal true (the string "true" keeps its quotes
// in the text form, so it is false); a string that itself begins or ends with '"' loses those quotes.

#include <string>
#include <string_view>
#include <vector>

#include "client/core/JSONObject.h"
#include "engine/core/Math.h"

namespace client {

// The engine's value types: a point in 3D (the dashboard's curved chip flight) and an RGBA colour 0..1.
using Vector3 = engine::Vec3;
using Color = engine::Color;

struct GSHelpers {
    // ---- JSON access (rules above) -------------------------------------------------------------------
    static std::string checkSTRINGParseAndGetValue(const JSONObject& obj, std::string_view key, std::string _defaultVal);  // text form, every leading/trailing '"' removed
    static int checkINTParseAndGetValue(const JSONObject& obj, std::string_view key, int _defaultVal);                      // decimal integer, optional sign, white space around allowed; 0 on overflow
    static long long checkLONGParseAndGetValue(const JSONObject& obj, std::string_view key, long long _defaultVal);         // as INT, 64-bit
    static float checkFLOATParseAndGetValue(const JSONObject& obj, std::string_view key, float _defaultVal);                // finite decimal number (exponent allowed in strings); 0 otherwise
    static double checkDOUBLEParseAndGetValue(const JSONObject& obj, std::string_view key, double _defaultVal);             // as FLOAT, 64-bit
    static bool checkBOOLParseAndGetValue(const JSONObject& obj, std::string_view key, bool _defaultVal);                   // text form NOT unquoted: "true"/"false" any case, white space allowed

    static bool HasKey(const JSONObject& obj, std::string_view key);   // obj is an object holding key (any value, null included)
    static std::string TextForm(const JSONObject& value);             // the text form defined above

    // The same text rules applied to a bare value rather than to obj[key]: for array elements
    // (MAGIC_BONUS, DAILY_BONUS, avatars...). Return false when the text does not parse.
    static bool ParseIntText(std::string_view text, long long& out);  // decimal integer with optional sign and surrounding white space
    static bool ParseFloatText(std::string_view text, double& out);   // finite decimal number with optional sign and surrounding white space
    static std::string StripQuotes(std::string_view text);            // every leading and trailing '"' removed

    // ---- Formatting ----------------------------------------------------------------------------------
    static std::string FormatNumber(long long num);                   // chip amount text: "1.23 Cr", "2.50 Lac", "99,999"; sign dropped
    static std::string FirstLetterToUpper(std::string_view str);      // "a" -> "A", "abc" -> "Abc"; only ASCII letters change case

    // ---- Geometry and colour -------------------------------------------------------------------------
    static Vector3 CalculateBezierPoint(float t, Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3);  // cubic Bezier at t in 0..1
    static std::vector<Vector3> AddCurve(const std::vector<Vector3>& points, int segmentsCount);  // segmentsCount points from points[0] to points[3]; empty with a log line if fewer than 4 points or a count below 1
    // Eight hex digits RRGGBBAA (an optional leading '#'), either letter case, yield the colour they
    // spell. Anything else yields opaque white, the neutral tint, with a log line.
    static Color HexToColor(std::string_view hex);
};

}  // namespace client
