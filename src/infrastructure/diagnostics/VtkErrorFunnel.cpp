/*
 * Passes VTK error and warning text on to the log manager and drops repeats. Once installed, the
 * funnel's two overrides hand their text to funnelVtkMessage(), which cuts it, asks
 * isNewVtkMessage() and logs what is new. The shared state is one mutex-guarded table from text
 * hash to first-seen time.
 */
#include "infrastructure/diagnostics/VtkErrorFunnel.h"

#include "core/logging/LogManager.h"

#include <vtkObjectFactory.h>

#include <chrono>
#include <mutex>
#include <unordered_map>

namespace fendral::diagnostics {

namespace {

constexpr std::size_t kMaxTextBytes = 300;
constexpr std::int64_t kRepeatWindowNs = 60LL * 1000 * 1000 * 1000;

struct MessageHistory {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, std::int64_t> firstSeenNs;
};

MessageHistory& history()
{
    // Never destroyed: VTK may report during static destruction.
    static auto* table = new MessageHistory;
    return *table;
}

std::uint64_t fnv1a(const std::string& text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

vtkStandardNewMacro(VtkErrorFunnel);

void VtkErrorFunnel::DisplayErrorText(const char* text)
{
    funnelVtkMessage("vtk_error", text);
}

void VtkErrorFunnel::DisplayWarningText(const char* text)
{
    funnelVtkMessage("vtk_warning", text);
}

void installVtkErrorFunnel()
{
    VtkErrorFunnel* funnel = VtkErrorFunnel::New();
    vtkOutputWindow::SetInstance(funnel);
    funnel->Delete();
}

bool isNewVtkMessage(const std::string& text, std::int64_t nowNs)
{
    const std::uint64_t hash = fnv1a(text);
    MessageHistory& table = history();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (auto it = table.firstSeenNs.begin(); it != table.firstSeenNs.end();) {
        // The stored time is that of the first sighting and a repeat does not renew it, so a text
        // arriving every second is logged at 0 s and again at 60 s. Sweeping here also keeps old
        // hashes from piling up.
        if (nowNs - it->second >= kRepeatWindowNs) {
            it = table.firstSeenNs.erase(it);
        } else {
            ++it;
        }
    }
    return table.firstSeenNs.emplace(hash, nowNs).second;
}

void resetVtkMessageHistory()
{
    MessageHistory& table = history();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.firstSeenNs.clear();
}

void funnelVtkMessage(const char* eventName, const char* text)
{
    if (!text || !*text) {
        return;
    }
    std::string cut(text);
    if (cut.size() > kMaxTextBytes) {
        // Never inside a character: drop the lead bytes of one that would be split.
        std::size_t end = kMaxTextBytes;
        // A three-byte character at offsets 299 to 301 has a continuation byte at 300, so the end
        // moves back to 299 and the whole character goes.
        while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) {
            --end;
        }
        cut.resize(end);
    }
    // Tested after the cut, so texts that differ only beyond the limit count as repeats.
    if (!isNewVtkMessage(cut, steadyNowNs())) {
        return;
    }
    core::logging::LogManager::instance().log(
        QString::fromLatin1(eventName), {{QStringLiteral("text"), QString::fromUtf8(cut.data(), int(cut.size()))}});
}

} // namespace fendral::diagnostics
