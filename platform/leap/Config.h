#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Leap
{

// The device's configuration values, shared by every Config handle of one
// controller. Tests read it back and can make writes fail.
class ConfigStore
{
public:
    // Any thread.
    bool setFloat (const std::string& key, float value);
    bool save();
    bool getFloat (const std::string& key, float& value) const;
    bool isSaved() const;
    void failWritesOf (const std::string& key);

private:
    mutable std::mutex mutex;
    std::map<std::string, float> values;
    std::string failingKey;
    bool saved = false;
};

// A handle on the controller's configuration.
class Config
{
public:
    explicit Config (std::shared_ptr<ConfigStore> storeToUse) : store (std::move (storeToUse)) {}

    // Any thread. False when the value was not taken.
    bool setFloatCString (const char* key, float value) const { return key != nullptr && store->setFloat (key, value); }

    bool save() const { return store->save(); }

private:
    std::shared_ptr<ConfigStore> store;
};

} // namespace Leap
