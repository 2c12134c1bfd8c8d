// A realtime database's REST interface: a read query built step by step and sent with Build,
// and one PUT per record write. Path segments and parameter values are percent-encoded; the
// client sends no credentials.
//
//     FirebaseManager::Instance()->GetAllData("players").OrderBy("score").LimitToFirst(10).Build(cb);
#pragma once
#include "engine/core/Log.h"
#include "engine/json/JsonUtils.h"
#include "services/framework/Singletons.h"
#include "services/remote/HTTPClientMain.h"

#include <functional>
#include <string>

namespace VeskGame {

class FirebaseManager : public Tavri::SingletonGame<FirebaseManager> {
public:
    std::string FirebaseUrl;  // base address, without a trailing "/"

    FirebaseManager& GetAllData(const std::string& table);
    FirebaseManager& GetDataById(const std::string& table, const std::string& id);
    FirebaseManager& OrderBy(const std::string& element);
    FirebaseManager& LimitToFirst(int value);
    FirebaseManager& LimitToLast(int value);
    // GETs the query; callback gets the reply text (empty on failure).
    void Build(std::function<void(const std::string&)> callback);

    template <JsonRecordDetail::Record T>
    void SaveData(const T& data, const std::string& table, const std::string& id, std::function<void()> callback) {
        StartRoutine(Save(JsonUtils::ExportDataString(data), table, id, std::move(callback)));
    }
    // The write behind SaveData, with the record already serialised.
    Engine::Routine Save(std::string json, std::string table, std::string id, std::function<void()> callback);

    const std::string& Url() const { return _url; }

private:
    void addParameter(const std::string& name, const std::string& value);
    std::string _url;
};

class GameFirebaseConfig : public Tavri::SingletonGame<GameFirebaseConfig> {
public:
    std::string Table;  // a table name for callers
};

}  // namespace VeskGame
