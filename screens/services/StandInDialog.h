// The desktop stand-ins' dialogs: a popup on a canvas of its own above the active scene, with a
// title, a message, an optional text field and two buttons. It closes itself on either button
// and is gone with its scene (then neither answer runs).
#pragma once
namespace Engine {
class GameObject;
}

#include <functional>
#include <string>

namespace Screens {

struct StandInDialogOptions {
    std::string Name;          // the root object's name ("SignInDialog")
    std::string Title;
    std::string Message;
    std::string Field;         // the text field's first text; no field when FieldHint is empty
    std::string FieldHint;
    int FieldLimit = 20;
    std::string Accept = "OK";
    std::string Cancel = "CANCEL";
    // Accept runs with the field's text; returning false keeps the dialog open.
    std::function<bool(const std::string&)> OnAccept;
    std::function<void()> OnCancel;
};

// Opens the dialog in the active scene. Its buttons are "<Name>/Dim/Box/Accept" and ".../Cancel",
// the field ".../Field".
void OpenStandInDialog(StandInDialogOptions dialog);

// A canvas above everything else of the active scene, made once per scene.
Engine::GameObject& OverlayCanvas();

}  // namespace Screens
