/*
 * Reads the race's vehicle templates and checks the figures the menus show for them, then feeds in
 * small handwritten documents that must be refused with a fitting message. Both tests go through
 * the same reader, which returns success or failure and fills either the figures or the error
 * text.
 */
#include <gtest/gtest.h>

#include "menus/VehicleFigures.h"
#include "platform/core/Assets.h"
#include "platform/core/TemplateData.h"

using namespace fr;

namespace {

TEST(VehicleFigures, FiguresComeFromTheRaceTemplates) {
    // An mph of -1 means the exact speed is not checked. For the hatchback, 6604 x 0.31 / 50 is
    // about 40.9 m/s or 91.6 mph, so 92 shows rounding rather than truncation; the hover's 56 m/s
    // is 125.3 mph, shown as 125.
    struct Row {
        const char* tmpl;
        int mph;
        const char* drive;
        const char* transmission;
        int kg;
        const char* why;
    } rows[] = {
        // 7000 rpm / 1.06 top gear = 6604 rpm at the wheel; a 0.31 m tyre rolls 6604 x 0.31 / 50 m/s
        {"Hatchback", 92, "Front-wheel drive", "5-speed automatic", 1100, "rev limit through the top gear"},
        {"Pickup", -1, "All-wheel drive", "Continuously variable", 1800, "every wheel driven, no gears"},
        {"Hover", 125, "Hover thrust", "Direct thrust", 900, "thrust ends at 56 m/s"},
        {"Coupe", -1, "Rear-wheel drive", "6-speed automatic", 1250, "rear axle only"},
        {"Offroader", -1, "All-wheel drive", "5-speed automatic", 2600, "six driven wheels"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tmpl);
        auto t = LoadTemplate(r.tmpl);
        ASSERT_NE(t, nullptr);
        VehicleFigures s;
        std::string err;
        ASSERT_TRUE(ReadVehicleFigures(t->doc, s, &err)) << err;
        if (r.mph > 0) {
            EXPECT_EQ(s.topSpeedMph(), r.mph) << r.why;
        }
        EXPECT_GT(s.topSpeed, 20);
        EXPECT_EQ(s.drive, r.drive);
        EXPECT_EQ(s.transmission, r.transmission);
        EXPECT_EQ(int(s.mass), r.kg);
        // The description has to carry the same rounded number as topSpeedMph, so the text and the
        // figure cannot drift apart.
        EXPECT_NE(s.Describe().find(std::to_string(s.topSpeedMph()) + " mph"), std::string::npos);
    }
}

TEST(VehicleFigures, RefusesWhatIsNotAVehicle) {
    // Each document gets further than the one before: no object list, no motor, no gearbox, no
    // usable gear, no driven wheel. Ratios of -2 and 0 show that only a positive one counts as a
    // forward gear.
    struct Row {
        const char* doc;
        const char* errorPiece;
    } rows[] = {
        {R"({"objects": 3})", "not a template"},
        {R"({"objects": [{"id": "a", "name": "A"}]})", "no GasMotor"},
        {R"({"objects": [{"id": "e", "name": "E", "components": [{"type": "GasMotor"}]}]})",
         "no GearboxTransmission"},
        {R"({"objects": [{"id": "e", "name": "E", "components": [{"type": "GasMotor"},
             {"type": "GearboxTransmission", "gears": [{"ratio": -2}, {"ratio": 0}]}]}]})",
         "no forward gear"},
        {R"({"objects": [{"id": "e", "name": "E", "components": [{"type": "GasMotor"},
             {"type": "ContinuousTransmission", "minRatio": 2, "maxRatio": 1}]}]})",
         "drives no wheel"},
    };
    for (const Row& r : rows) {
        VehicleFigures s;
        std::string err;
        EXPECT_FALSE(ReadVehicleFigures(Json::parse(r.doc), s, &err)) << r.doc;
        EXPECT_NE(err.find(r.errorPiece), std::string::npos) << err;
    }
}

} // namespace
