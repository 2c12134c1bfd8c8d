/*
 * Fills, opens and closes the menu's service popups and builds their object trees. Each Create
 * adds a PopupBase for opening and closing, adds the popup component beside it and wires the
 * buttons through Engine::Ref, so a click or a late answer finds nothing once the popup is gone.
 * The promotion list, the upgrade prompt and the rating trigger read the configuration held by
 * VeskExecute; the list polls for it with a routine, as it may arrive after the popup opens.
 * Choices that must last beyond a scene, such as IsLate and IsShow, are kept in run state and not
 * in the components.
 */
#include "screens/services/ServicePopups.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "playerdata/AchievementManager.h"
#include "playerdata/PlayerManager.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenSounds.h"
#include "screens/flow/ScreenWidgets.h"
#include "screens/results/PopupRate.h"
#include "services/remote/DownloadTextureCustom.h"
#include "services/remote/VeskExecute.h"
#include "services/social/TavriFacebookManager.h"

#include <algorithm>

namespace Screens {

namespace W = ScreenWidgets;
using VeskGame::VeskExecute;

// ---- promotion list ---------------------------------------------------------------------------

void MoreGameItem::Config(const VeskGame::MoreGameData& config) {
    // A copy is kept because OnClick needs the address long after the caller's list may have
    // changed.
    _config = config;
    if (auto* label = TxtName.Get()) label->SetText(config.name);
    // The icon can arrive after the card was destroyed, so the callback goes through a Ref and
    // does nothing then. Until it arrives the card keeps the sprite it had.
    Engine::Ref<MoreGameItem> self(this);
    VeskGame::DownloadTextureCustom::Download(config.icon, [self](const std::string& sprite) {
        if (auto* me = self.Get())
            if (auto* icon = me->Icon.Get()) icon->SetSprite(sprite);
    });
}

void MoreGameItem::OnClick() {
    ScreenSounds::Click();
    Engine::App::OpenURL(_config.url);  // refuses anything but http and https
}

void MoreGames::ShowMoreGame() {
    // A list that is absent and one that is empty are treated alike: both lead to the loading text
    // and the wait.
    if (VeskExecute::MoreGameList() && !VeskExecute::MoreGameList()->empty()) {
        if (auto* l = Loading.Get()) l->SetActive(false);
        ShowMoreGames();
        return;
    }
    if (auto* l = Loading.Get()) l->SetActive(true);
    if (auto* g = Grid.Get()) g->GetGameObject().SetActive(false);
    // Opening the popup again while it still waits would otherwise leave two routines polling and
    // filling the same slots.
    StopRoutine(waiting);
    waiting = StartRoutine(waitForList());
}

// Waits before the first check, since ShowMoreGame has just made the same one. There is no time
// limit: the loading text stays until a list with at least one game turns up.
Engine::Routine MoreGames::waitForList() {
    for (;;) {
        co_await Engine::Wait(CheckSeconds);
        if (VeskExecute::MoreGameList() && !VeskExecute::MoreGameList()->empty()) {
            if (auto* l = Loading.Get()) l->SetActive(false);
            ShowMoreGames();
            co_return;
        }
    }
}

void MoreGames::ShowMoreGames() {
    if (auto* g = Grid.Get()) g->GetGameObject().SetActive(true);
    if (auto* l = Loading.Get()) l->SetActive(false);
    // All slots are hidden first, so a list shorter than the one shown before leaves no old cards
    // behind.
    for (auto& slot : ItemList)
        if (auto* item = slot.Get()) item->GetGameObject().SetActive(false);
    // One branch is a temporary, so the whole expression yields a copy of the list, which the
    // reference keeps alive to the end of the method.
    const auto& games = VeskExecute::MoreGameList() ? *VeskExecute::MoreGameList() : std::vector<VeskGame::MoreGameData>{};
    // Bounded by both sizes: six games in four slots show the first four, two games leave two
    // slots hidden.
    for (size_t i = 0; i < games.size() && i < ItemList.size(); ++i) {
        if (auto* item = ItemList[i].Get()) {
            item->GetGameObject().SetActive(true);
            item->Config(games[i]);
        }
    }
    // Done last, when it is settled which slots are active.
    if (auto* g = Grid.Get()) g->Relayout();
}

// ---- share popup ------------------------------------------------------------------------------

void PopupShare::Show() {
    if (auto* p = PopupBase.Get()) p->Show();
    // Runs at each opening, so a list that has arrived or changed since the last time is picked
    // up.
    if (auto* more = MoreGames::Instance()) more->ShowMoreGame();
}

void PopupShare::Hide() {
    ScreenSounds::Click();
    if (auto* p = PopupBase.Get()) p->Hide();
}

void PopupShare::OnClickShare() {
    ScreenSounds::Click();
    const auto* player = Player::PlayerManager::GetPlayerData();
    auto* social = Tavri::TavriFacebookManager::Instance();
    if (!social) return;
    Engine::Ref<PopupShare> self(this);
    // Sharing needs a signed-in player. Missing player data, no FbId and an empty FbId all lead to
    // the login, and the share then goes on from its callback.
    if (!player || !player->FbId || player->FbId->empty()) {
        social->LoginFacebook([self] {
            // Put runs even if the popup has gone during the login; only the share depends on the
            // popup still being there.
            ScreenServices::Ranks().Put();
            if (auto* me = self.Get()) me->share();
        });
    } else {
        share();
    }
}

void PopupShare::share() {
    Engine::Ref<PopupShare> self(this);
    // The reward hangs on this callback alone; the click itself grants nothing.
    Tavri::TavriFacebookManager::Instance()->Share(StorePageUrl(), Title, Content, [self] {
        if (auto* me = self.Get()) me->Reward();
    });
}

void PopupShare::Reward() {
    // The skin can be earned once: sharing again with it already owned gives no second purchase
    // and no sound.
    if (Player::PlayerManager::IsBuySkin(RewardSkin)) return;
    Player::PlayerManager::BuySkin(RewardSkin);
    ScreenSounds::Eat();
}

PopupShare& PopupShare::Create(Engine::GameObject& canvas, int slots) {
    Engine::GameObject& root = canvas.CreateChild("PopupShare");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupShare>();
    popup.PopupBase = &base;
    Engine::Ref<PopupShare> self = &popup;

    Engine::GameObject& box = W::PopupFrame(root, base, {640.f, 900.f}, "SHARE");
    auto& message = W::Text(box, "Message", "Share Capsa Quest with your friends and get a new capsule skin!",
                            {500.f, 100.f}, {0.f, 250.f, 0.f}, 30.f, false, W::Ink);
    message.Wrap = true;
    W::Picture(box, "Skin", "icon_share", {90.f, 90.f}, {0.f, 150.f, 0.f});
    W::Button(box, "Share", "btn_blue", {340.f, 96.f}, {0.f, 50.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickShare();
    }, "SHARE");

    // The promotion list below the share button.
    Engine::GameObject& list = box.CreateChild("MoreGames");
    list.transform.LocalPosition = {0.f, -130.f, 0.f};
    auto& more = list.Add<MoreGames>();
    W::Text(list, "Caption", "MORE GAMES", {400.f, 44.f}, {0.f, 120.f, 0.f}, 30.f, true, W::Ink);
    auto& loading = W::Text(list, "Loading", "Loading...", {400.f, 44.f}, {0.f, 0.f, 0.f}, 28.f, false, W::Ink);
    more.Loading = &loading.GetGameObject();
    Engine::GameObject& gridObject = list.CreateChild("Grid");
    auto& grid = gridObject.Add<Engine::GridLayout>();
    grid.CellSize = {130.f, 170.f};
    grid.Spacing = {12.f, 12.f};
    more.Grid = &grid;
    // The slots are made once and reused for every list; their number is the most games the popup
    // can show.
    for (int i = 0; i < slots; ++i) {
        Engine::GameObject& slot = W::Picture(gridObject, "Item" + std::to_string(i), "panel_popup", {130.f, 170.f}, {}, false);
        auto& item = slot.Add<MoreGameItem>();
        item.Icon = W::Picture(slot, "Icon", "icon_play", {96.f, 96.f}, {0.f, 22.f, 0.f}).Get<Engine::UiImage>();
        // The icon lies over the card, so it must let the pointer through to the Button on the
        // slot.
        item.Icon->RaycastTarget = false;
        // Inside the card's frame; a long name takes two lines rather than running out of it.
        item.TxtName = &W::Text(slot, "Name", "", {104.f, 52.f}, {0.f, -54.f, 0.f}, 20.f, true, W::Ink);
        item.TxtName->Wrap = true;
        Engine::Ref<MoreGameItem> itemRef = &item;
        slot.Add<Engine::Button>().OnClick.Subscribe([itemRef] {
            if (auto* it = itemRef.Get()) it->OnClick();
        });
        // Stays hidden until ShowMoreGames has a game for it.
        slot.SetActive(false);
        more.ItemList.push_back(&item);
    }
    W::Button(box, "Close", "btn_grey", {300.f, 90.f}, {0.f, -345.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->Hide();
    }, "CLOSE");
    return popup;
}

// ---- upgrade prompt ---------------------------------------------------------------------------

namespace {
// Tests in order, so GameData is read only after loading and only when it exists. A Version of 1
// asks for nothing, 2 does.
bool upgradeWanted() { return VeskExecute::IsLoaded() && VeskExecute::GameData() && VeskExecute::GameData()->Version > 1; }
}  // namespace

void PopupUpgrade::Start() {
    if (!IsLate() && upgradeWanted()) StartRoutine(waitAndShow());
}

// The half second lets the scene appear before the prompt, and the condition is tested again after
// it.
Engine::Routine PopupUpgrade::waitAndShow() {
    for (;;) {
        co_await Engine::Wait(0.5f);
        if (upgradeWanted()) {
            Show();
            co_return;
        }
    }
}

void PopupUpgrade::Show() {
    // Start's check is not enough: the flag can be set during the wait, and Show is public.
    if (IsLate()) return;
    if (auto* p = PopupBase.Get()) p->Show();
}

void PopupUpgrade::Hide() {
    ScreenSounds::Click();
    // Set on every way out, UPDATE included, so the prompt does not return in a later scene of the
    // same run.
    IsLate() = true;
    if (auto* p = PopupBase.Get()) p->Hide();
}

void PopupUpgrade::OnClickUpdate() {
    // Reads PopupUpgrade's own address, which is stored apart from the one of the same name in
    // PopupShare; each has to be set.
    Engine::App::OpenURL(StorePageUrl());
    Hide();
}

void PopupUpgrade::OnClickLate() { Hide(); }

PopupUpgrade& PopupUpgrade::Create(Engine::GameObject& canvas) {
    Engine::GameObject& root = canvas.CreateChild("PopupUpgrade");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupUpgrade>();
    popup.PopupBase = &base;
    Engine::Ref<PopupUpgrade> self = &popup;
    Engine::GameObject& box = W::PopupFrame(root, base, {620.f, 640.f}, "NEW VERSION");
    auto& message = W::Text(box, "Message", "A new version of Capsa Quest is out, with new levels and fixes. Update now?",
                            {500.f, 160.f}, {0.f, 80.f, 0.f}, 30.f, false, W::Ink);
    message.Wrap = true;
    W::Button(box, "Update", "btn_green", {340.f, 96.f}, {0.f, -70.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickUpdate();
    }, "UPDATE");
    W::Button(box, "Later", "btn_grey", {340.f, 96.f}, {0.f, -180.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->OnClickLate();
    }, "LATER");
    return popup;
}

// ---- rating trigger ---------------------------------------------------------------------------

int32_t RatePanelUI::Rate() { return ScreenServices::Rate().Rate(); }

void RatePanelUI::Start() {
    // With a configured Rate of 3, two finished games return here and the third lets the popup
    // through.
    if (!VeskExecute::GameData() || IsShow() || Rate() < VeskExecute::GameData()->Rate) return;
    // Marked before the wait, so another Start during it cannot queue a second popup.
    IsShow() = true;
    StartRoutine(showWhenClear());
}

Engine::Routine RatePanelUI::showWhenClear() {
    while (PopupBase::Topmost(GetApp())) co_await Engine::Wait(0.25f);
    if (auto* rate = PopupRate::Instance()) rate->Show();
}

// ---- achievements table -----------------------------------------------------------------------

int PopupAchievements::PageCount() const {
    const int n = static_cast<int>(Player::AchievementManager::AchievementList().size());
    // Rounds up: 17 achievements give (17 + 7) / 8 = 3 pages. An empty list still counts as one
    // page, which keeps the clamp in ShowPage valid.
    return std::max(1, (n + RowsPerPage - 1) / RowsPerPage);
}

void PopupAchievements::Show() {
    // Rows are refilled at each opening, so progress made since then is shown, starting from the
    // first page.
    ShowPage(0);
    if (auto* p = PopupBase.Get()) p->Show();
}

void PopupAchievements::Hide() {
    ScreenSounds::Click();
    if (auto* p = PopupBase.Get()) p->Hide();
}

void PopupAchievements::ShowPage(int page) {
    // The clamp lets the buttons pass Page - 1 or Page + 1 unchecked: at either end the same page
    // is just drawn again.
    Page = std::clamp(page, 0, PageCount() - 1);
    const auto& list = Player::AchievementManager::AchievementList();
    for (int r = 0; r < RowsPerPage; ++r) {
        auto* row = rows[static_cast<size_t>(r)].Get();
        if (!row) continue;
        // Row 2 of page 1 shows entry 1 * 8 + 2 = 10.
        const size_t i = static_cast<size_t>(Page * RowsPerPage + r);
        // Rows past the end of the list are hidden, as on a last page with one entry.
        row->SetActive(i < list.size());
        if (i >= list.size()) continue;
        const auto& a = list[i];
        const auto* save = Player::AchievementManager::GetAchievementSave(a.Key);
        // Without a save the progress is 0. A counter that ran past its goal is capped, so 12 of
        // 10 reads 10/10.
        const int32_t value = save ? std::min(save->Value, a.Value) : 0;
        const bool done = save && save->IsEnd;
        // These lookups are not checked for null, so the names must match the children that Create
        // gives each row.
        row->Find("Name")->Get<Engine::Label>()->SetText(a.Description);
        row->Find("Progress")->Get<Engine::Label>()->SetText(std::to_string(value) + "/" + std::to_string(a.Value));
        row->Find("Done")->SetActive(done);
        // The test avoids a division by zero; 3 of 12 fills a quarter of the bar.
        if (auto* bar = row->Find("Bar/Fill")) bar->Get<Engine::UiImage>()->FillAmount =
            a.Value > 0 ? static_cast<float>(value) / static_cast<float>(a.Value) : 0.f;
    }
    if (auto* l = pageLabel.Get()) l->SetText(std::to_string(Page + 1) + " / " + std::to_string(PageCount()));
}

PopupAchievements& PopupAchievements::Create(Engine::GameObject& canvas) {
    Engine::GameObject& root = canvas.CreateChild("PopupAchievements");
    auto& base = root.Add<Screens::PopupBase>();
    auto& popup = root.Add<PopupAchievements>();
    popup.PopupBase = &base;
    Engine::Ref<PopupAchievements> self = &popup;
    Engine::GameObject& box = W::PopupFrame(root, base, {660.f, 1100.f}, "ACHIEVEMENTS");
    for (int r = 0; r < RowsPerPage; ++r) {
        // Rows 80 high every 90 leave gaps of 10; the last one is centred at 320 - 630 = -310,
        // above the page buttons at -400.
        const float y = 320.f - 90.f * static_cast<float>(r);
        Engine::GameObject& row = W::Picture(box, "Row" + std::to_string(r), "panel_row", {500.f, 80.f}, {0.f, y, 0.f}, false);
        auto& name = W::Text(row, "Name", "", {360.f, 36.f}, {-55.f, 13.f, 0.f}, 21.f, true, W::Ink);
        name.Align = Engine::TextAlign::Left;
        Engine::GameObject& bar = W::Picture(row, "Bar", "bar_bg", {360.f, 16.f}, {-55.f, -19.f, 0.f}, false);
        auto& fill = W::Picture(bar, "Fill", "bar_fill", {360.f, 16.f}, {}, false);
        fill.Get<Engine::UiImage>()->Fill = Engine::FillMethod::Horizontal;
        W::Text(row, "Progress", "", {100.f, 40.f}, {178.f, -4.f, 0.f}, 23.f, true, W::Ink);
        W::Picture(row, "Done", "icon_tick", {40.f, 40.f}, {222.f, 24.f, 0.f});
        // ShowPage uses the position in this vector as the row number, so rows are added from top
        // to bottom.
        popup.rows.push_back(&row);
    }
    popup.pageLabel = &W::Text(box, "Page", "1 / 1", {200.f, 44.f}, {0.f, -400.f, 0.f}, 28.f, true, W::Ink);
    W::IconButton(box, "Prev", "icon_back", 80.f, {-190.f, -400.f, 0.f}, [self] {
        ScreenSounds::Click();
        if (auto* p = self.Get()) p->ShowPage(p->Page - 1);
    });
    W::IconButton(box, "Next", "icon_next", 80.f, {190.f, -400.f, 0.f}, [self] {
        ScreenSounds::Click();
        if (auto* p = self.Get()) p->ShowPage(p->Page + 1);
    });
    W::Button(box, "Close", "btn_grey", {300.f, 84.f}, {0.f, -475.f, 0.f}, [self] {
        if (auto* p = self.Get()) p->Hide();
    }, "CLOSE");
    return popup;
}

}  // namespace Screens
