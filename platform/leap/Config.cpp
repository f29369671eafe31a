/*
 * Keeps named float values in memory behind one mutex, with a flag that tells whether a value was
 * written since the last save().
 */
#include "platform/leap/Config.h"

#include <cmath>

namespace Leap
{

bool ConfigStore::setFloat (const std::string& key, float value)
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (key.empty() || key == failingKey || ! std::isfinite (value))
        return false;
    // A refused write returns before this point, so it leaves both the values and the saved flag
    // as they were.
    values[key] = value;
    saved = false;
    return true;
}

bool ConfigStore::save()
{
    const std::lock_guard<std::mutex> lock (mutex);
    saved = true;
    return true;
}

bool ConfigStore::getFloat (const std::string& key, float& value) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto found = values.find (key);
    if (found == values.end())
        return false;
    value = found->second;
    return true;
}

bool ConfigStore::isSaved() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return saved;
}

void ConfigStore::failWritesOf (const std::string& key)
{
    const std::lock_guard<std::mutex> lock (mutex);
    failingKey = key;
}

} // namespace Leap
