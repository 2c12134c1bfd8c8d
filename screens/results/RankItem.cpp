/*
 * Fills leaderboard rows from a player record and picks the flag picture for a country code.
 * Create builds the row's labels and pictures once; Config may then be called again to put another
 * player in the same row. Level and time come from the record's part for the current game mode, so
 * that mode must be set before Config runs.
 */
#include "screens/results/RankItem.h"

#include "engine/core/GameObject.h"
#include "engine/render/SpriteCollection.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiImage.h"
#include "puzzle/GameContext.h"
#include "screens/flow/ScreenServices.h"
#include "screens/flow/ScreenWidgets.h"

#include <cctype>

namespace Screens {

std::optional<std::string> FlagSprite(const std::optional<std::string>& countryCode) {
    std::string name = "Flags/default";
    if (countryCode && !countryCode->empty()) {
        std::string lower = *countryCode;
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char can hold. "US" becomes "Flags/us".
        for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        name = "Flags/" + lower;
    }
    // The default picture is checked as well, so a caller must be ready for no sprite even without
    // a code.
    if (!Engine::SpriteCollection::Has(name)) return std::nullopt;
    return name;
}

void ShowFlag(Engine::UiImage* flag, const std::optional<std::string>& countryCode) {
    if (!flag) return;
    if (auto sprite = FlagSprite(countryCode)) {
        flag->GetGameObject().SetActive(true);
        flag->SetSprite(*sprite);
    }
}

// Does not touch the Verified tick: a row given to another player keeps the old one until
// ShowVerified is called.
void RankItem::Config(int stt, const Player::PlayerData& record) {
    if (auto* t = TxtStt.Get()) {
        t->GetGameObject().SetActive(stt != -1);
        t->SetText(std::to_string(stt));
    }
    if (auto* t = TxtUsername.Get()) t->SetText(record.Username.value_or(""));
    // Stays null in Challenge, which has no level or time in the record; both labels then keep
    // their former text.
    const Player::ModeConfig* progress = nullptr;
    switch (Puzzle::GameContext::GameMode()) {
        case Puzzle::GameDifficult::Easy: progress = &record.ModeEasy; break;
        case Puzzle::GameDifficult::Normal: progress = &record.ModeNormal; break;
        case Puzzle::GameDifficult::Hard: progress = &record.ModeHard; break;
        case Puzzle::GameDifficult::Challenge: break;
    }
    if (progress) {
        if (auto* t = TxtLevel.Get()) t->SetText("Level: " + std::to_string(progress->Level));
        if (auto* t = TxtTime.Get()) t->SetText("Time: " + std::to_string(progress->Time) + "s");
    }
    ScreenServices::Ranks().ShowAvatar(Avatar, record.FbId);
    ShowFlag(Flag.Get(), record.CountryCode);
}

void RankItem::ShowVerified(bool verified) {
    if (auto* v = Verified.Get()) v->GetGameObject().SetActive(verified);
}

RankItem& RankItem::Create(Engine::GameObject& parent, const std::string& name, float width, Engine::Vec3 position) {
    namespace W = ScreenWidgets;
    Engine::GameObject& row = W::Picture(parent, name, "panel_row", {width, 110.f}, position, false);
    auto& item = row.Add<RankItem>();
    // Positions count from the row's centre. For a width of 520, left is -260, the avatar spans
    // -170 to -90, the name -70 to 30 and the level 45 to 245. The name gets width - 420, so a row
    // must be wider than 420.
    const float left = -width * 0.5f;
    item.TxtStt = &W::Text(row, "Stt", "1", {60.f, 60.f}, {left + 50.f, 0.f, 0.f}, 36.f, true, W::Ink);
    item.Avatar = W::Picture(row, "Avatar", "avatar_default", {80.f, 80.f}, {left + 130.f, 0.f, 0.f}).Get<Engine::UiImage>();
    item.Flag = W::Picture(row, "Flag", "Flags/default", {48.f, 32.f}, {left + 160.f, -30.f, 0.f}).Get<Engine::UiImage>();
    item.TxtUsername = &W::Text(row, "Username", "", {width - 420.f, 44.f}, {left + 190.f + (width - 420.f) * 0.5f, 18.f, 0.f},
                                30.f, true, W::Ink);
    item.TxtUsername->Align = Engine::TextAlign::Left;
    item.TxtLevel = &W::Text(row, "Level", "", {200.f, 36.f}, {width * 0.5f - 115.f, 18.f, 0.f}, 26.f, false, W::Ink);
    item.TxtTime = &W::Text(row, "Time", "", {200.f, 36.f}, {width * 0.5f - 115.f, -20.f, 0.f}, 26.f, false, W::Ink);
    // On the avatar's shoulder, opposite the flag.
    item.Verified = W::Picture(row, "Verified", "icon_tick", {36.f, 36.f}, {left + 160.f, 30.f, 0.f}).Get<Engine::UiImage>();
    item.Verified->GetGameObject().SetActive(false);
    return item;
}

}  // namespace Screens
