/*
 * Replays a frame's window events, in order, as calls on the window's input source. The screen
 * size goes first, even when there are no events.
 */
#include "engine/platform/input_feed.h"

#include "engine/input/window_input.h"

namespace engine {

void FeedInput(WindowInput* input, const std::vector<WindowEvent>& events, int width, int height) {
    if (!input) return;
    input->ScreenSize(width, height);
    using Kind = WindowEvent::Kind;
    for (const WindowEvent& e : events) {
        switch (e.kind) {
            case Kind::KeyDown:
                // Auto-repeat is dropped, so a held key gives one press. Keys without a mapping
                // arrive with key empty and are skipped.
                if (e.key && !e.repeat) input->KeyDown(*e.key);
                break;
            case Kind::KeyUp:
                if (e.key) input->KeyUp(*e.key);
                break;
            case Kind::MouseMove:
                input->MouseMove(e.position);
                input->MouseMotion(e.delta);
                break;
            case Kind::MouseDown:
                // The pointer is moved first, so the press lands where the click happened even if
                // no MouseMove came before it.
                input->MouseMove(e.position);
                input->MouseButton(e.button, true);
                break;
            case Kind::MouseUp:
                input->MouseMove(e.position);
                input->MouseButton(e.button, false);
                break;
            case Kind::FingerDown:
                // The same cast in all three finger cases keeps a finger's id equal from down to
                // up.
                input->FingerDown(static_cast<int>(e.fingerId), e.position);
                break;
            case Kind::FingerMove:
                input->FingerMove(static_cast<int>(e.fingerId), e.position);
                break;
            case Kind::FingerUp:
                input->FingerUp(static_cast<int>(e.fingerId), e.position);
                break;
            case Kind::FocusLost:
                // Keys let go while another window has the focus send no KeyUp here, so they would
                // otherwise stay held.
                input->ReleaseAll();
                break;
            case Kind::PadButtonDown:
            case Kind::PadButtonUp:
                input->PadButtonEvent(e.padButton, e.kind == Kind::PadButtonDown);
                break;
            case Kind::PadAxisMoved:
                input->PadAxisEvent(e.padAxis, e.padValue);
                break;
            case Kind::PadRemoved:
                input->PadRemoved();
                break;
            // Other kinds, PadAdded among them, change nothing in the input.
            default:
                break;
        }
    }
}

}  // namespace engine
