#pragma once
// The simulation trace: JSON events ("shot", "rope_cut", "outcome", ...) that behaviours and
// the engine emit as things happen. Sinks (the `ropeshot sim` trace file, tests) receive each
// event with the game time and frame added. With no sink an event costs one check. Sinks belong
// to the thread that adds them and see only the events emitted on it.
#include <nlohmann/json.hpp>

#include <functional>
#include <string_view>

namespace rs::trace {

using Json = nlohmann::json;
using Sink = std::function<void(const Json& event)>;

bool Enabled();
/// `data` fields are merged into {"type": type, "t": time, "frame": n}.
void Emit(std::string_view type, Json data = Json::object());
int AddSink(Sink s);
void RemoveSink(int id);

} // namespace rs::trace
