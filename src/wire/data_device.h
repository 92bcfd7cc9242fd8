/*
 * Declares the request records for the device, online-state and push-record operations. Each is
 * paired with a jsonFields overload that maps JSON keys to members for the serializer. Most
 * records name a device by UserAddr together with Mid, and both use field, so they are written
 * even when empty. Optional device settings use omitEmpty. Time is dropped at 0 in every record
 * that has it.
 */
#pragma once
// Request records of the device, online-state and push-record operations.
#include <cstdint>
#include <string>
#include <tuple>

#include "wire/types.h"

namespace data {

// "WriteDevice".
struct Device {
  // UserAddr and Mid are required keys, written even when empty; together they name the device the
  // write applies to.
  std::string UserAddr{};
  std::string Mid{};
  // The members from Content to RemoveMid are optional under omitEmpty, so a write carries only
  // the settings that are set.
  OptText Content{};
  OptInt Online{};
  OptText ProxyId{};
  OptText DevName{};
  OptText AppVersion{};
  OptText AppUdid{};
  OptInt Platform{};
  // LoginTime is its own optional key, separate from Time; it is dropped when unset, while Time is
  // dropped only at 0.
  OptInt LoginTime{};
  OptInt RecvNewMsg{};
  OptInt RecvVoiceMsg{};
  OptInt VibrateNewMsg{};
  OptInt SoundNewMsg{};
  OptInt VibrateVoiceMsg{};
  OptInt SoundVoiceMsg{};
  OptText RemoveMid{};
  // Time is dropped from the JSON at its default 0.
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<Device>) {
  using json::field, json::omitEmpty;
  return std::tuple{field("user_addr", &Device::UserAddr),
                    field("mid", &Device::Mid),
                    omitEmpty("content", &Device::Content),
                    omitEmpty("online", &Device::Online),
                    omitEmpty("proxy_id", &Device::ProxyId),
                    omitEmpty("dev_name", &Device::DevName),
                    omitEmpty("app_version", &Device::AppVersion),
                    omitEmpty("app_udid", &Device::AppUdid),
                    omitEmpty("platform", &Device::Platform),
                    omitEmpty("login_time", &Device::LoginTime),
                    omitEmpty("recv_new_msg", &Device::RecvNewMsg),
                    omitEmpty("recv_voice_msg", &Device::RecvVoiceMsg),
                    omitEmpty("vibrate_new_msg", &Device::VibrateNewMsg),
                    omitEmpty("sound_new_msg", &Device::SoundNewMsg),
                    omitEmpty("vibrate_voice_msg", &Device::VibrateVoiceMsg),
                    omitEmpty("sound_voice_msg", &Device::SoundVoiceMsg),
                    omitEmpty("remove_mid", &Device::RemoveMid),
                    omitEmpty("time", &Device::Time)};
}

// "ReadDevice".
struct QueryDevice {
  // Both keys are always sent, even as empty strings.
  std::string UserAddr{};
  std::string Mid{};
};
constexpr auto jsonFields(std::type_identity<QueryDevice>) {
  return std::tuple{json::field("user_addr", &QueryDevice::UserAddr), json::field("mid", &QueryDevice::Mid)};
}

// "ReadDevices".
struct QueryDevices {
  std::string UserAddr{};
};
constexpr auto jsonFields(std::type_identity<QueryDevices>) {
  return std::tuple{json::field("user_addr", &QueryDevices::UserAddr)};
}

// "RemoveDevice".
struct RequestRemoveDevice {
  std::string UserAddr{};
  std::string Mid{};
  // Only Time is under omitEmpty here; UserAddr and Mid always go out.
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<RequestRemoveDevice>) {
  using json::field, json::omitEmpty;
  return std::tuple{field("user_addr", &RequestRemoveDevice::UserAddr), field("mid", &RequestRemoveDevice::Mid),
                    omitEmpty("time", &RequestRemoveDevice::Time)};
}

// "ReadUserDeviceOnline".
struct QueryUserDeviceOnline {
  std::string UserAddr{};
  std::string Mid{};
};
constexpr auto jsonFields(std::type_identity<QueryUserDeviceOnline>) {
  return std::tuple{json::field("user_addr", &QueryUserDeviceOnline::UserAddr),
                    json::field("mid", &QueryUserDeviceOnline::Mid)};
}

// "WriteUserDeviceOnline".
struct UserDeviceOnline {
  std::string UserAddr{};
  std::string Mid{};
  // Online is a plain int64 under field, so 0 is sent as "online": 0. Device::Online, by contrast,
  // is an OptInt that is left out while unset.
  std::int64_t Online = 0;
};
constexpr auto jsonFields(std::type_identity<UserDeviceOnline>) {
  using json::field;
  return std::tuple{field("user_addr", &UserDeviceOnline::UserAddr), field("mid", &UserDeviceOnline::Mid),
                    field("online", &UserDeviceOnline::Online)};
}

// "ReadDevPushRec".
struct QueryDevPushRec {
  std::string UserAddr{};
  std::string Mid{};
  // All three keys use field and are always sent; PushKey sits beside UserAddr and Mid in both the
  // push-record query and write.
  std::string PushKey{};
};
constexpr auto jsonFields(std::type_identity<QueryDevPushRec>) {
  using json::field;
  return std::tuple{field("user_addr", &QueryDevPushRec::UserAddr), field("mid", &QueryDevPushRec::Mid),
                    field("push_key", &QueryDevPushRec::PushKey)};
}

// "WriteDevPushRec".
struct DevPushRec {
  std::string UserAddr{};
  std::string Mid{};
  std::string PushKey{};
  // MaxVer uses field, so a 0 still goes out; of the five members only Time is dropped at 0.
  std::int64_t MaxVer = 0;
  std::int64_t Time = 0;
};
constexpr auto jsonFields(std::type_identity<DevPushRec>) {
  using json::field, json::omitEmpty;
  return std::tuple{field("user_addr", &DevPushRec::UserAddr), field("mid", &DevPushRec::Mid),
                    field("push_key", &DevPushRec::PushKey), field("max_ver", &DevPushRec::MaxVer),
                    omitEmpty("time", &DevPushRec::Time)};
}

// "ReadOnlineDevice".
struct QueryOnlineDevice {
  // Count uses field, so a default record still sends "count": 0.
  std::int64_t Count = 0;
};
constexpr auto jsonFields(std::type_identity<QueryOnlineDevice>) {
  return std::tuple{json::field("count", &QueryOnlineDevice::Count)};
}

}  // namespace data
