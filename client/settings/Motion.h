#pragma once
// Decorative motion for screen elements, each running every frame on its own element for as long as the
// element lives, starting from the element's rotation when it is made:
//   Rotate           turns about the vertical (y) axis by 100 degrees a second;
//   CustomizeRotate  turns about each chosen axis (y by default) by speed x 100 degrees a second;
//   fishEyeView      scales the element to 1 - 0.2 x min(1, d / 40), d its distance to `center` rounded
//                    to two decimals (the middle of a carousel shows largest).
// Turning follows the game's clock (time scale 0 stops it).
//
//   client::Rotate spin(badge);        // keep the object as long as the motion should last

#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Timer.h"

namespace client {

class CustomizeRotate {
public:
    explicit CustomizeRotate(engine::Node& element);
    ~CustomizeRotate() { frame_.Cancel(); }
    CustomizeRotate(const CustomizeRotate&) = delete;
    CustomizeRotate& operator=(const CustomizeRotate&) = delete;
    bool isXAxis = false;
    bool isYAxis = true;
    bool isZAxis = false;
    float speed = 1.0f;
    static constexpr float kDegreesPerSecond = 100.0f;

private:
    engine::NodeHandle element_;
    engine::TimerHandle frame_;
};

class Rotate {
public:
    explicit Rotate(engine::Node& element) : motion_(element) {}

private:
    CustomizeRotate motion_;   // the y axis at speed 1
};

class fishEyeView {
public:
    fishEyeView(engine::Node& element, engine::Node& center);
    ~fishEyeView() { frame_.Cancel(); }
    fishEyeView(const fishEyeView&) = delete;
    fishEyeView& operator=(const fishEyeView&) = delete;
    static float ScaleAt(float distance);   // 1 - 0.2 x min(1, distance / 40), distance rounded to 0.01

private:
    engine::NodeHandle element_;
    engine::NodeHandle center_;
    engine::TimerHandle frame_;
};

}  // namespace client
