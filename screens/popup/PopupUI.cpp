/*
 * Asks the player a yes-or-no question in a shared box and runs the caller's action for the
 * answer. Create builds the objects once and leaves handles to them in the popup; Show later fills
 * those handles, stores the actions and opens the base popup. A press on yes or no plays the
 * click, runs the stored action and then goes through Hide, which drops both actions. Show
 * switches both buttons on, so HideYes or HideNo has to be called after it.
 */
#include "screens/popup/PopupUI.h"

#include "engine/ui/ButtonCaption.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "screens/popup/PopupFrame.h"

namespace Screens {

void PopupUI::Click() {
    // The sound is taken by reference at each press, so a replacement takes effect at once. The
    // test matters because calling an empty std::function throws.
    if (auto& click = ClickSound()) click();
}

void PopupUI::Relayout() {
    if (auto* g = GridButton.Get()) g->Relayout();
}

PopupUI& PopupUI::Show(const std::string& title, const std::string& text, Action yes, Action no) {
    if (auto* t = TxtTitle.Get()) t->SetText(title);
    if (auto* m = TxtMessage.Get()) m->SetText(text);
    // An earlier use may have switched a button off with HideYes or HideNo, so both come back
    // before the grid is laid out.
    if (auto* b = ButtonYes.Get()) b->SetActive(true);
    if (auto* b = ButtonNo.Get()) b->SetActive(true);
    Relayout();
    if (yes) YesCallback = std::move(yes);
    if (no) NoCallback = std::move(no);
    if (auto* p = PopupBase.Get()) p->Show();
    return *this;
}

void PopupUI::HideYes() {
    if (auto* b = ButtonYes.Get()) b->SetActive(false);
    Relayout();
}

void PopupUI::HideNo() {
    if (auto* b = ButtonNo.Get()) b->SetActive(false);
    Relayout();
}

// Makes no sound, so code can close the box without a click being heard. The actions go too;
// otherwise a later Show with empty ones would still run them.
void PopupUI::Hide() {
    YesCallback = nullptr;
    NoCallback = nullptr;
    if (auto* p = PopupBase.Get()) p->Hide();
}

void PopupUI::OnClickYes() {
    Click();
    // A copy: the action may show the box again and store new actions.
    if (Action a = YesCallback) a();
    Hide();
}

void PopupUI::OnClickNo() {
    Click();
    if (Action a = NoCallback) a();
    Hide();
}

// Closing by the cross answers neither yes nor no: both actions are dropped without being run.
void PopupUI::OnClickExit() {
    Click();
    YesCallback = nullptr;
    NoCallback = nullptr;
    if (auto* p = PopupBase.Get()) p->Hide();
}

PopupUI& PopupUI::Create(Engine::GameObject& canvas) {
    using namespace Engine;
    GameObject& root = canvas.CreateChild("PopupUI");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupUI>();
    popup.PopupBase = &base;

    GameObject& box = BuildPopupFrame(root, base, {600.f, 440.f});

    GameObject& title = box.CreateChild("Title");
    title.transform.LocalPosition = {0.f, 160.f, 0.f};
    auto& titleText = title.Add<Label>();
    titleText.Size = {520.f, 60.f};
    titleText.FontSize = 40.f;
    titleText.Bold = true;
    titleText.Color = {0.22f, 0.2f, 0.42f, 1.f};  // dark ink on the light panel
    popup.TxtTitle = &titleText;

    GameObject& message = box.CreateChild("Message");
    message.transform.LocalPosition = {0.f, 40.f, 0.f};
    auto& messageText = message.Add<Label>();
    messageText.Size = {520.f, 170.f};
    messageText.FontSize = 30.f;
    messageText.Wrap = true;
    messageText.Color = {0.25f, 0.24f, 0.32f, 1.f};
    popup.TxtMessage = &messageText;

    GameObject& buttons = box.CreateChild("Buttons");
    buttons.transform.LocalPosition = {0.f, -130.f, 0.f};
    auto& grid = buttons.Add<GridLayout>();
    // Two cells and the gap take 200 + 40 + 200 = 440, which fits the 600 wide box; a third button
    // in the same row would need 680.
    grid.CellSize = {200.f, 84.f};
    grid.Spacing = {40.f, 0.f};
    popup.GridButton = &grid;

    // The click handlers hold this Ref and ask it for the popup at each press, so they do nothing
    // once it yields null.
    Ref<PopupUI> self = &popup;
    // The helper borrows `buttons` and `grid` by reference, which is fine only while Create runs.
    // The click closure inside it outlives Create and therefore copies what it needs.
    auto makeButton = [&](const char* name, const char* sprite, const char* caption, void (PopupUI::*handler)()) -> GameObject& {
        GameObject& b = buttons.CreateChild(name);
        auto& img = b.Add<UiImage>();
        img.SetSprite(sprite);
        img.Size = grid.CellSize;
        auto& button = b.Add<Button>();
        button.OnClick.Subscribe([self, handler] {
            if (auto* p = self.Get()) (p->*handler)();
        });
        GameObject& c = b.CreateChild("Text");
        auto& l = c.Add<Label>();
        l.SetText(caption);
        l.Size = grid.CellSize;
        l.FontSize = 32.f;
        l.Bold = true;
        // Light or dark as the face asks, as every other button caption.
        l.Color = CaptionColourOn(sprite, {1.f, 0.96f, 0.86f, 1.f}, {0.2f, 0.1f, 0.05f, 1.f}, 3.f);
        return b;
    };
    popup.ButtonYes = &makeButton("Yes", "btn_green", "OK", &PopupUI::OnClickYes);
    popup.ButtonNo = &makeButton("No", "btn_red", "Cancel", &PopupUI::OnClickNo);

    // Made apart from makeButton, which parents to the grid's object: the cross hangs on the box
    // and keeps its own position and size.
    GameObject& exit = box.CreateChild("Exit");
    exit.transform.LocalPosition = {270.f, 190.f, 0.f};
    auto& exitImg = exit.Add<UiImage>();
    exitImg.SetSprite("btn_round");
    exitImg.Size = {72.f, 72.f};
    exit.Add<Button>().OnClick.Subscribe([self] {
        if (auto* p = self.Get()) p->OnClickExit();
    });
    GameObject& cross = exit.CreateChild("Text");
    auto& crossText = cross.Add<Label>();
    crossText.SetText("\xC3\x97");  // the multiplication sign as a close mark
    crossText.Size = {72.f, 72.f};
    crossText.FontSize = 40.f;
    crossText.Bold = true;
    crossText.Color = CaptionColourOn("btn_round", {1.f, 0.96f, 0.86f, 1.f}, {0.2f, 0.1f, 0.05f, 1.f}, 3.f);
    return popup;
}

}  // namespace Screens
