// Contacts, friend requests with their chats, and the blacklist.
#include "im/tasks/post.h"
#include "im/tasks/register.h"
#include "im/tasks/user.h"
#include "im/tasks/validate.h"

namespace im::tasks {
namespace {

// Builds a contact record from the user at "用户索引" and a target user, then posts it. A missing user
// or a failed post gives false, and only the post failure is logged here. The remark, content and
// state fields are filled only when non-empty or non-zero, so blank scenario fields leave them out
// of the request.
logic::Awaitable<bool> RunWriteContact(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  // The target is looked up even when the dynamic branch below may replace it. A missing user here
  // only ends the run at the check after that branch.
  UserPtr target = task.GetUserInfo(param.TargetUser);
  std::optional<std::string> remark = NonEmpty(param.Name);
  // Runs only when "目标用户" is 0 and "动态" is set. The dynamic value becomes the target index and is
  // appended to the remark. For example, a dynamic value "3" with name "friend" makes index 3 the
  // target and "friend3" the remark.
  if (param.TargetUser == 0 && !param.Dynamic.empty()) {
    // A target index built at run time walks through the team.
    const std::string dynamic = task.GetDynamic(param.Dynamic);
    std::int64_t index = 0;
    // ParseNumber returns an error text when the value is not a number. That text is logged in
    // brackets after the failure message, and the run ends before anything is posted.
    if (const auto err = logic::ParseNumber(index, dynamic)) {
      task.Log(LOG_ERROR, "写入联系人失败，动态不是数值[" + *err + "]");
      co_return false;
    }
    target = task.GetUserInfo(index);
    remark = param.Name + dynamic;
  }
  // Covers both lookups: the fixed "目标用户" and the index built from "动态".
  if (!target) co_return false;
  data::Contact contact;
  contact.UserAddr = user->UserAddr;
  contact.ContactAddr = target->UserAddr;
  contact.Remark = remark;
  contact.Content = NonEmpty(param.Content);
  contact.State = NonZero(param.State);
  task.Log(LOG_INFO, "写入联系人" + Brackets(param.UserIndex));
  // Only success is reported; the content of the reply is not used.
  co_return (co_await PostOr(task, wire::kWriteContact, contact, "写入联系人失败")).has_value();
}

// Reads the user's contacts from "版本" on and logs each one on its own line, prefixed with the
// bracketed user index. An empty list still counts as success.
logic::Awaitable<bool> RunReadContact(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  const data::QueryContacts query{.UserAddr = user->UserAddr, .Version = param.Version, .Count = 0};
  const auto contacts = co_await PostOr(task, wire::kReadContacts, query, "读取联系人失败");
  if (!contacts) co_return false;
  for (const auto& contact : *contacts)
    task.Log(LOG_INFO, "读取联系人" + Brackets(param.UserIndex) + json::encode(contact));
  co_return true;
}

// With a non-zero "编码", the request of that number is updated and no users are looked up.
// Otherwise the request is built from the user pair. The time is always set to the current
// milliseconds.
logic::Awaitable<bool> RunApplyFriend(Task_cl& task, const TaskParam_st& param) {
  data::ContactRequest request;
  request.Content = NonEmpty(param.Content);
  request.State = NonZero(param.State);
  request.Time = NowMillis();
  if (param.Id != 0) {
    // An update of an existing request names it by number alone.
    request.Id = param.Id;
    task.Log(LOG_INFO, "好友申请" + Brackets(param.Id));
  } else {
    const auto users = GetUserAndTarget(task, param);
    if (!users) co_return false;
    // The request is stored under the user being asked (the second of the pair), and FromAddr
    // names the one who asks (the first). This reverses the lookup order.
    request.UserAddr = users->second->UserAddr;
    request.FromAddr = users->first->UserAddr;
    task.Log(LOG_INFO, "好友申请" + Brackets(param.UserIndex, param.TargetUser));
  }
  const auto id = co_await PostOr(task, wire::kWriteContactRequest, request, "好友申请失败");
  if (!id) co_return false;
  // The number the server returns is remembered under this task type. The registration's "编码"-from
  // key describes picking up this number in a later entry.
  task.RememberId(param.TaskType, *id);
  co_return true;
}

logic::Awaitable<bool> RunReadFriendApply(Task_cl& task, const TaskParam_st& param) {
  // The number is logged before the post, so any failure line follows the number it concerns.
  task.Log(LOG_INFO, "读取好友申请" + Brackets(param.Id));
  const data::QueryContactRequest query{param.Id};
  const auto request = co_await PostOr(task, wire::kReadContactRequest, query, "读取好友申请失败");
  if (!request) co_return false;
  task.Log(LOG_INFO, logic::List("读取好友申请", *request));
  co_return true;
}

logic::Awaitable<bool> RunReadFriendApplys(Task_cl& task, const TaskParam_st& param) {
  const UserPtr user = task.GetUserInfo(param.UserIndex);
  if (!user) co_return false;
  task.Log(LOG_INFO, "读取好友申请" + Brackets(param.UserIndex, param.Version));
  // Reads the requests from "版本" on for the one user. The same address is used as both sender and
  // receiver.
  const data::QueryContactRequests query{
      .FromAddr = user->UserAddr, .ToAddr = user->UserAddr, .Version = param.Version};
  // The user's own address on both sides: requests sent and received.
  const auto requests = co_await PostOr(task, wire::kReadContactRequests, query, "读取好友申请失败");
  if (!requests) co_return false;
  // Each request is logged with its position in the reply, counting from 0, so entries in the log
  // can be told apart.
  for (std::size_t i = 0; i < requests->size(); ++i)
    task.Log(LOG_INFO, logic::List("读取好友申请", static_cast<std::int64_t>(i), (*requests)[i]));
  co_return true;
}

// A non-empty "名称" reads the single entry for that address and logs it whole. An empty name reads
// every entry through a separate operation and logs only each entry's address.
logic::Awaitable<bool> RunReadBlacklist(Task_cl& task, const TaskParam_st& param) {
  constexpr std::string_view failure = "读取黑名单失败";
  if (!param.Name.empty()) {
    const data::QueryBlacklist query{param.Name};
    const auto entry = co_await PostOr(task, wire::kReadBlacklist, query, failure);
    if (!entry) co_return false;
    task.Log(LOG_INFO, "读取黑名单 - " + json::encode(*entry));
    co_return true;
  }
  const data::QueryBlacklist query{""};
  const auto entries = co_await PostOr(task, wire::kReadBlacklistAll, query, failure);
  if (!entries) co_return false;
  for (const auto& entry : *entries) task.Log(LOG_INFO, "读取黑名单 - " + entry.Addr);
  co_return true;
}

logic::Awaitable<bool> RunAddBlacklist(Task_cl& task, const TaskParam_st& param) {
  const data::Blacklist query{.Addr = param.Name};
  // This task logs only after the post succeeds, unlike the write tasks above, which log before
  // posting.
  if (!co_await PostOr(task, wire::kAddBlacklist, query, "写入黑名单失败")) co_return false;
  task.Log(LOG_INFO, "写入黑名单" + Brackets(param.Name));
  co_return true;
}

// The chat of a friend request is addressed by the pair of users; the
// request number is always 0.
logic::Awaitable<bool> RunAddContactRequestChat(Task_cl& task, const TaskParam_st& param) {
  const auto users = GetUserAndTarget(task, param);
  if (!users) co_return false;
  data::ContactRequestChat chat;
  // Unlike the friend request, the writer goes in UserAddr and the other side in FromAddr. The
  // read task below fills its query the same way.
  chat.UserAddr = users->first->UserAddr;
  chat.FromAddr = users->second->UserAddr;
  chat.Content = param.Content;
  if (!co_await PostOr(task, wire::kAddContactRequestChat, chat, "写入联系人申请聊天失败")) co_return false;
  task.Log(LOG_INFO,
           "写入联系人申请聊天[" + std::to_string(param.UserIndex) + "-" + std::to_string(param.TargetUser) + "]");
  co_return true;
}

logic::Awaitable<bool> RunReadContactRequestChat(Task_cl& task, const TaskParam_st& param) {
  const auto users = GetUserAndTarget(task, param);
  if (!users) co_return false;
  data::QueryContactRequestChat query;
  query.UserAddr = users->first->UserAddr;
  query.FromAddr = users->second->UserAddr;
  const auto chats = co_await PostOr(task, wire::kReadContactRequestChat, query, "读取联系人申请聊天失败");
  if (!chats) co_return false;
  // The bracketed pair is built once, outside the loop, and reused for every chat line.
  const std::string pair = "[" + std::to_string(param.UserIndex) + "-" + std::to_string(param.TargetUser) + "]";
  for (const auto& chat : *chats) task.Log(LOG_INFO, "读取联系人申请聊天" + pair + json::encode(chat));
  co_return true;
}

}  // namespace

void RegisterContactTasks(Test_cl& test) {
  // The two user indexes are checked only when the entry names neither a number in "编码" nor a
  // source for it. An entry with "编码" 5 therefore skips both user checks, just as RunApplyFriend
  // skips the user lookup when Id is non-zero.
  const auto pairUnlessId = [](const TaskParam_st& p) { return p.Id == 0 && p.IdFrom.empty(); };
  // Shared by the request write and the request read, so both can take the number the last
  // "写入好友申请" remembered.
  const auto requestFrom = IdFrom("instead of \"编码\": the request the thread's last \"写入好友申请\" wrote");
  RegisterAll(
      test, "contacts",
      {
          {"写入联系人",
           "writes the target as a contact of the user",
           {Actor(), Target("the contact (index in the team)"), Key("名称", "the remark"),
            Key("动态", "with \"目标用户\" 0: the contact's index built at run time, also added to the remark"),
            Key("内容", "content"), Key("状态", "the contact's state")},
           RunWriteContact},
          {"读取联系人", "reads the user's contacts", {Actor(), Key("版本", "from this version on")}, RunReadContact},
          {"写入好友申请",
           "the user asks the target to be friends; asking again updates the request (\"状态\" 1 agrees), and "
           "with \"编码\" the request of that number is updated instead; the thread remembers the request's number",
           {User("用户索引", "who asks (index in the team)", pairUnlessId),
            User("目标用户", "who is asked (index in the team)", pairUnlessId), Key("内容", "the request's text"),
            Key("状态", "the request's state: 0 asks, 1 agrees, 2 refuses"),
            Key("编码", "the number of an existing request to update"), requestFrom},
           RunApplyFriend},
          {"查询好友申请",
           "reads the friend request of a number",
           {Need("编码", "the request's number", HasId, "需要为联系人申请编码填写编码"), requestFrom},
           RunReadFriendApply},
          {"读取好友申请",
           "reads the friend requests the user sent and received",
           {Actor(), Key("版本", "from this version on")},
           RunReadFriendApplys},
          {"读取黑名单",
           "reads one blacklist entry, or all",
           {Key("名称", "the address; empty: every entry")},
           RunReadBlacklist},
          {"增加黑名单",
           "adds an address to the blacklist",
           {Need("名称", "the address", HasName, "需要为黑名单填写名称")},
           RunAddBlacklist},
          {"写入好友申请聊天",
           "adds a message to the chat of the friend request between the two users",
           {Actor("the writer (index in the team)"), Target("the other side of the request"),
            Key("内容", "the message")},
           RunAddContactRequestChat},
          {"读取好友申请聊天",
           "reads the chat of the friend request between the two users",
           {Actor(), Target("the other side of the request")},
           RunReadContactRequestChat},
      });
}

}  // namespace im::tasks
