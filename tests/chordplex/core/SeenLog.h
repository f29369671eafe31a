#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace CHAITest
{

// What handlers were told, as short texts in arrival order; any thread.
class SeenLog
{
public:
    std::vector<std::string> Seen() const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        return m_Seen;
    }
    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        return m_Seen.size();
    }

protected:
    void Add (std::string s)
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        m_Seen.push_back (std::move (s));
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Seen;
};

} // namespace CHAITest
