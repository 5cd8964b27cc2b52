/*
 * Turns typed calls into automation calls: the constructor registers the names of ids 1 to 8, each
 * other method hands its id, result type and arguments to InvokeHelper, and text results pass
 * through TextOf. No data is kept here, so a First call and the Next calls after it share nothing
 * on this side.
 */
#include "D3UZIZDispatch.h"

#include <cstdint>

namespace {

std::string TextOf(const fw::DispatchValue& v) {
  // A result of another type than text gives "", which callers of the enumerating methods read as
  // the end.
  const auto* s = std::get_if<std::string>(&v);
  return s ? *s : std::string();
}

}  // namespace

CD3UZIZDispatch::CD3UZIZDispatch() {
  // Each number must match the id its method passes to InvokeHelper below.
  SetDispatchNames({{1, "GetFirstDevice"},
                    {2, "GetNextDevice"},
                    {3, "OpenDevice"},
                    {4, "CloseDevice"},
                    {5, "GetFirstModule"},
                    {6, "GetNextModule"},
                    {7, "GetConfiguration"},
                    {8, "SetConfiguration"}});
}

std::string CD3UZIZDispatch::GetFirstDevice() {
  return TextOf(InvokeHelper(1, fw::DispatchType::Text));
}

std::string CD3UZIZDispatch::GetNextDevice() {
  return TextOf(InvokeHelper(2, fw::DispatchType::Text));
}

void CD3UZIZDispatch::OpenDevice(const std::string& device, int bitrate) {
  InvokeHelper(3, fw::DispatchType::Empty, {device, std::int32_t{bitrate}});
}

void CD3UZIZDispatch::CloseDevice() { InvokeHelper(4, fw::DispatchType::Empty); }

std::string CD3UZIZDispatch::GetFirstModule(short serverType) {
  return TextOf(InvokeHelper(5, fw::DispatchType::Text, {std::int16_t{serverType}}));
}

std::string CD3UZIZDispatch::GetNextModule() {
  return TextOf(InvokeHelper(6, fw::DispatchType::Text));
}

std::string CD3UZIZDispatch::GetConfiguration(const std::string& module) {
  return TextOf(InvokeHelper(7, fw::DispatchType::Text, {module}));
}

void CD3UZIZDispatch::SetConfiguration(const std::string& module, const std::string& setting) {
  InvokeHelper(8, fw::DispatchType::Empty, {module, setting});
}
