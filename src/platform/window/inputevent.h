#pragma once

// One keyboard or mouse event as the window delivers it. The window keeps one instance and
// overwrites it for every event; receivers that keep an event copy it.

#include "platform/window/keys.h"
#include "util/geometry.h"

#include <cstdint>
#include <string>

struct InputEvent
{
    uint8_t type = Fw::NoInputEvent;           // Fw::InputEventType
    uint8_t wheelDirection = Fw::MouseNoWheel; // Fw::MouseWheelDirection
    uint8_t mouseButton = Fw::MouseNoButton;   // Fw::MouseButton
    uint8_t keyCode = Fw::KeyUnknown;          // Fw::Key
    std::string keyText;                       // one Latin-1 byte for key text, else empty
    int keyboardModifiers = Fw::KeyboardNoModifier;
    Point mousePosition;     // window units (pixels / display density)
    Point mouseMoved;        // since the previous mouse-move event
    int autoRepeatTicks = 0; // repeated key press: ms since the key went down

    // Starts a new event of that type; modifiers and mouse position carry over.
    void reset(uint8_t newType = Fw::NoInputEvent)
    {
        type = newType;
        wheelDirection = Fw::MouseNoWheel;
        mouseButton = Fw::MouseNoButton;
        keyCode = Fw::KeyUnknown;
        keyText.clear();
        mouseMoved = Point();
        autoRepeatTicks = 0;
    }
};
