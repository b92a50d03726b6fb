/*
 * Keeps the table of held keys and turns key-downs, key-ups and elapsed time into events for the
 * input callback. Ctrl, Alt, Shift and Meta take a separate path: they change only the modifier
 * bits, which are then published for other threads, and cause no event. Key events are all built
 * in the one m_inputEvent, so each is reset, filled and delivered before the next is begun. Cursor
 * loading, title-bar colours, button queries and the remembered window geometry are small helpers
 * beside this.
 */
#include "platform/window/platformwindow.h"

#include "app/runtime/clock.h"
#include "core/logging/logger.h"
#include "util/color.h"

PlatformWindow::PlatformWindow() { m_inputEvent.reset(Fw::NoInputEvent); }

bool PlatformWindow::isMouseButtonPressed(uint8_t button) const
{
    const uint32_t states = getMouseButtonStates();
    // MouseNoButton asks whether any button is down. Otherwise button n is bit n, so the left
    // button (1) tests mask value 2; the bound keeps the shift within 32 bits.
    if (button == Fw::MouseNoButton)
        return states != 0;
    return button < 32 && (states & (1u << button)) != 0;
}

void PlatformWindow::setKeyDelay(uint8_t key, uint8_t delay)
{
    if (key < Fw::KeyCount)
        m_keys[key].delay = delay;
}

void PlatformWindow::setDisplayDensity(float density)
{
    if (density == m_displayDensity)
        return;
    // Stored before the hook runs, so an override that reads getDisplayDensity() sees the new
    // value.
    m_displayDensity = density;
    applyDisplayDensity(density);
}

void PlatformWindow::setTitleBarColor(int r, int g, int b) { setTitleBarColor(Color(r, g, b, 255)); }

void PlatformWindow::setTitleBarColor(uint8_t r, uint8_t g, uint8_t b)
{
    setTitleBarColor(Color(int(r), int(g), int(b), 255));
}

void PlatformWindow::setTitleBarColor(float r, float g, float b)
{
    // The conversion truncates: 1.0 gives 255, 0.5 gives 127.
    setTitleBarColor(Color(int(r * 255.0f), int(g * 255.0f), int(b * 255.0f), 255));
}

int PlatformWindow::loadMouseCursor(const std::string& file, const Point& hotSpot)
{
    PixelImagePtr image;
    if (m_imageLoader)
        image = m_imageLoader(file);
    else
        g_logger.error("Cannot decode cursor image '{}': no image decoder is installed", file);
    if (!image) {
        g_logger.traceError("unable to load cursor image file {}", file);
        return -1;
    }
    if (image->channels != 4) {
        g_logger.error("The cursor image must have 4 channels");
        return -1;
    }
    return internalLoadMouseCursor(*image, hotSpot);
}

void PlatformWindow::callInputEvent()
{
    if (m_onInputEvent)
        m_onInputEvent(m_inputEvent);
}

void PlatformWindow::callInputListeners()
{
    for (const auto& listener : m_inputListeners) {
        if (listener)
            listener(m_inputEvent);
    }
}

void PlatformWindow::processKeyDown(uint8_t key)
{
    if (key == Fw::KeyUnknown || key >= Fw::KeyCount)
        return;

    // Modifiers return before the key table is touched, so they never auto-repeat and
    // isKeyPressed() does not report them from here.
    switch (key) {
        case Fw::KeyCtrl:
            m_inputEvent.keyboardModifiers |= Fw::KeyboardCtrlBits;
            publishInputState();
            return;
        case Fw::KeyAlt:
            m_inputEvent.keyboardModifiers |= Fw::KeyboardAltModifier;
            publishInputState();
            return;
        case Fw::KeyMeta:
            m_inputEvent.keyboardModifiers |= Fw::KeyboardMetaModifier;
            publishInputState();
            return;
        case Fw::KeyShift:
            m_inputEvent.keyboardModifiers |= Fw::KeyboardShiftModifier;
            publishInputState();
            return;
        default: break;
    }

    KeyState& state = m_keys[key];
    // The native repeat of a held key makes no second key-down.
    if (state.pressed)
        return;

    state.pressed = true;
    state.lastRepeatTicks = -1;

    m_inputEvent.reset(Fw::KeyDownInputEvent);
    m_inputEvent.keyCode = key;
    if (!m_onInputEvent)
        return;
    m_onInputEvent(m_inputEvent);

    m_inputEvent.reset(Fw::KeyPressInputEvent);
    m_inputEvent.keyCode = key;
    // Taken after the key-down callback returns, so time spent there does not count towards the
    // first repeat, which is due one key delay from now.
    state.firstPressTicks = g_clock.millis();
    state.lastRepeatTicks = state.firstPressTicks;
    m_onInputEvent(m_inputEvent);
}

void PlatformWindow::processKeyUp(uint8_t key)
{
    if (key == Fw::KeyUnknown || key >= Fw::KeyCount)
        return;

    switch (key) {
        case Fw::KeyCtrl:
            m_inputEvent.keyboardModifiers &= ~Fw::KeyboardCtrlBits;
            publishInputState();
            return;
        case Fw::KeyAlt:
            m_inputEvent.keyboardModifiers &= ~Fw::KeyboardAltModifier;
            publishInputState();
            return;
        case Fw::KeyMeta:
            m_inputEvent.keyboardModifiers &= ~Fw::KeyboardMetaModifier;
            publishInputState();
            return;
        case Fw::KeyShift:
            m_inputEvent.keyboardModifiers &= ~Fw::KeyboardShiftModifier;
            publishInputState();
            return;
        default: break;
    }

    // Num Lock changes what the keypad keys mean: whatever keypad key is held is released first.
    if (key == Fw::KeyNumLock) {
        // Keypad codes differ from KeyNumLock, so this recursion is one level deep, and their
        // key-up events precede Num Lock's own.
        for (int k = Fw::KeyNumpad0; k <= Fw::KeyNumpad9; ++k) {
            if (m_keys[k].pressed)
                processKeyUp(uint8_t(k));
        }
    }

    KeyState& state = m_keys[key];
    if (!state.pressed)
        return;
    // Cleared before the callback, so a receiver that asks isKeyPressed() already gets false.
    state.pressed = false;
    if (m_onInputEvent) {
        m_inputEvent.reset(Fw::KeyUpInputEvent);
        m_inputEvent.keyCode = key;
        m_onInputEvent(m_inputEvent);
    }
}

bool PlatformWindow::isAnyKeyPressed() const
{
    for (const KeyState& state : m_keys)
        if (state.pressed)
            return true;
    return false;
}

void PlatformWindow::processKeyRepeat()
{
    if (m_keyPressTimer.ticksElapsed() < 2)
        return;
    m_keyPressTimer.restart();

    const int64_t now = g_clock.millis();
    for (int key = 0; key < Fw::KeyCount; ++key) {
        KeyState& state = m_keys[key];
        // With a delay of 30 and a last repeat at 1000, 1029 is skipped and 1030 fires.
        if (!state.pressed || now - state.lastRepeatTicks < state.delay)
            continue;
        if (m_onInputEvent) {
            m_inputEvent.reset(Fw::KeyPressInputEvent);
            m_inputEvent.keyCode = uint8_t(key);
            m_inputEvent.autoRepeatTicks = int(now - state.firstPressTicks);
            m_onInputEvent(m_inputEvent);
        }
        // Set to now rather than advanced by the delay, so a late poll sends one repeat and not a
        // burst to catch up.
        state.lastRepeatTicks = now;
    }
}

void PlatformWindow::releaseAllKeys()
{
    for (int key = 0; key < Fw::KeyCount; ++key) {
        if (m_keys[key].pressed)
            processKeyUp(uint8_t(key));
    }
    // Cleared after the loop, so the key-up events above still carry the modifiers that were held.
    m_inputEvent.keyboardModifiers = 0;
    publishInputState();
    m_mouseButtonStates.store(0, std::memory_order_relaxed);
}

void PlatformWindow::updateUnmaximizedCoords()
{
    // Skipping these states keeps the last normal position and size available.
    if (m_maximized || m_fullscreen)
        return;
    m_unmaximizedPosition.store(m_position.load());
    m_unmaximizedSize.store(m_size.load());
}
