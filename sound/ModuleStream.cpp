/*
 * Wraps a libopenmpt module so the mixer can pull its audio. Load builds the module, the position
 * calls move it, and Render reads frames until the module gives none, then sets a flag that keeps
 * it silent until SetOrder or Restart clears it. No method locks, so calls on a stream already in
 * the mixer belong inside Mixer::WithLock.
 */
#include "sound/ModuleStream.h"

#include "sound/Mixer.h"

#include <libopenmpt/libopenmpt.hpp>

#include <map>
#include <ostream>
#include <string>

namespace Kesto {

namespace {
// libopenmpt reports oddities of the files it reads; nobody reads that log.
std::ostream& NullLog() {
    static std::ostream sink(nullptr);
    return sink;
}
}  // namespace

ModuleStream::ModuleStream(std::unique_ptr<openmpt::module> loaded) : module(std::move(loaded)) {}

// Defined here because the unique_ptr needs the complete module type to delete it.
ModuleStream::~ModuleStream() = default;

std::shared_ptr<ModuleStream> ModuleStream::Load(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    try {
        // End a pass with silence at once instead of libopenmpt's fade-out,
        // so a song played once stops where its last row ends.
        const std::map<std::string, std::string> controls = {{"play.at_end", "stop"}};
        auto module = std::make_unique<openmpt::module>(bytes, NullLog(), controls);
        module->set_repeat_count(0);
        // The constructor is private, out of reach for make_shared.
        return std::shared_ptr<ModuleStream>(new ModuleStream(std::move(module)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// -1 repeats forever, 0 plays a single pass.
void ModuleStream::SetLooping(bool looping) { module->set_repeat_count(looping ? -1 : 0); }

bool ModuleStream::SetOrder(int order) {
    if (order < 0 || order >= module->get_num_orders()) return false;
    module->set_position_order_row(order, 0);
    // Without this, Render would keep returning 0 after the jump.
    ended = false;
    return true;
}

void ModuleStream::Restart() {
    module->set_position_seconds(0.0);
    ended = false;
}

int ModuleStream::GetCurrentOrder() const { return module->get_current_order(); }

int ModuleStream::GetOrderCount() const { return module->get_num_orders(); }

size_t ModuleStream::Render(float* stereo, size_t frames) {
    if (ended) return 0;
    size_t done = 0;
    while (done < frames) {
        const size_t got =
            module->read_interleaved_stereo(static_cast<int32_t>(Mixer::kOutputRate), frames - done, stereo + done * 2);
        // A short read is simply continued; only zero frames mean the end.
        if (got == 0) {
            ended = true;
            break;
        }
        done += got;
    }
    return done;
}

}  // namespace Kesto
