// Single and group chat: sending and reading messages, operations on ranges
// of them, clearing a conversation, the group message nearest to a moment and
// a conversation's version record.
#include <algorithm>

#include "im/tasks/group.h"
#include "im/tasks/post.h"
#include "im/tasks/register.h"
#include "im/tasks/user.h"
#include "im/tasks/validate.h"
#include "json/utf8.h"
#include "wire/values.h"

namespace im::tasks {
namespace {

// Both sides of a single chat must name it alike, so the smaller address
// (byte by byte) comes first.
std::string ConversationKey(const UserInfo_st& a, const UserInfo_st& b) {
  // std::minmax compares the two strings with std::string's operator< and hands back references to
  // the users' own addresses, so nothing is copied before the join. With "b1" and "a9" the key is
  // "a9_b1" whichever of the two is the acting user.
  const auto& [low, high] = std::minmax(a.UserAddr, b.UserAddr);
  return low + "_" + high;
}

// The text's bytes are copied unchanged, with no UTF-8 check, so a task can send any bytes the
// entry holds.
json::Bytes ContentBytes(const std::string& text) { return {text.begin(), text.end()}; }

// Read content is whatever bytes the server holds; shown as text, the bytes
// that are not UTF-8 become U+FFFD.
std::string ContentText(const json::Bytes& bytes) {
  // The byte vector is viewed as characters only to pass it to toValidUtf8; an empty vector gives
  // an empty text.
  return json::toValidUtf8({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// One line [title, MsgID, content, State] per message read.
template <class Msg>
void LogMessages(Task_cl& task, std::string_view title, const std::vector<Msg>& messages) {
  // Each message is logged at LOG_INFO, in the order the reply lists them; an empty reply logs
  // nothing and still counts as success for the caller.
  for (const Msg& m : messages) task.Log(LOG_INFO, logic::List(title, m.MsgID, ContentText(m.Content), m.State));
}

// The operation of each task name that shares a message-operation run. A
// revocation names one message ("编码"), the others the range "最小" to "最大".
struct MsgOpKind {
  std::string_view name;
  std::int64_t type;
};
// The match is by exact task name. The single and group variants of revoke and remove share one
// operation type, so six names map onto four types. Only the key passed to MsgOpOf tells a single
// chat from a group chat.
constexpr MsgOpKind kMsgOps[] = {
    {"单聊消息送达", wire::MSG_OP_TYPE_SEND},   {"单聊消息已读", wire::MSG_OP_TYPE_READ},
    {"单聊消息撤消", wire::MSG_OP_TYPE_REVOKE}, {"单聊消息删除", wire::MSG_OP_TYPE_REMOVE},
    {"群聊消息撤消", wire::MSG_OP_TYPE_REVOKE}, {"群聊消息删除", wire::MSG_OP_TYPE_REMOVE},
};

// The operation of the entry on the conversation `key`; none (logged) for a
// name that is not a message operation.
std::optional<data::MsgOp> MsgOpOf(Task_cl& task, const TaskParam_st& param, std::string key) {
  const auto kind = std::find_if(std::begin(kMsgOps), std::end(kMsgOps),
                                 [&](const MsgOpKind& k) { return k.name == param.TaskType; });
  // Every name registered below with RunWriteSingleMsgOp or RunWriteGroupMsgOp appears in the
  // table, so this branch is reached only by a name missing from kMsgOps.
  if (kind == std::end(kMsgOps)) {
    task.Log(LOG_ERROR, logic::List("测试失败，未知任务类型", param.TaskType));
    return std::nullopt;
  }
  // A revocation uses "编码" for both ends, so Id 7 gives the range 7..7. The other operations take
  // "最小".."最大", for example 3..9.
  const bool one = kind->type == wire::MSG_OP_TYPE_REVOKE;
  // OpTime is the moment the record is built, in milliseconds, not the moment the server receives
  // it.
  return data::MsgOp{.MsgKey = std::move(key),
                     .MsgMinId = one ? param.Id : param.Min,
                     .MsgMaxId = one ? param.Id : param.Max,
                     .OpType = kind->type,
                     .OpTime = NowMillis()};
}

logic::Awaitable<bool> RunAddSingleMsg(Task_cl& task, const TaskParam_st& param) {
  const auto users = GetUserAndTarget(task, param);
  if (!users) co_return false;
  const data::RequestAddSingleMsg message{.FromAddr = users->first->UserAddr,
                                          .ToAddr = users->second->UserAddr,
                                          .Content = ContentBytes(param.Content),
                                          .MsgType = wire::MESSAGE_TYPE_NULL,
                                          .IsOld = wire::IS_OLD_NEW};
  // The request is a named const rather than a braced temporary, as post.h requires inside a
  // co_await. Only success or failure of the post is returned; the reply value is dropped.
  co_return (co_await Post(task, wire::kAddSingleMsg, message)).has_value();
}

logic::Awaitable<bool> RunReadSingleMsg(Task_cl& task, const TaskParam_st& param) {
  const auto users = GetUserAndTarget(task, param);
  if (!users) co_return false;
  const data::QuerySingleMsg query{
      .FromAddr = users->first->UserAddr, .ToAddr = users->second->UserAddr, .Min = param.Min, .Max = param.Max};
  // The range goes to the server as given; this code does not check that Min is not above Max.
  const auto messages = co_await Post(task, wire::kReadSingleMsg, query);
  if (!messages) co_return false;
  LogMessages(task, "单聊消息", *messages);
  co_return true;
}

logic::Awaitable<bool> RunWriteSingleMsgOp(Task_cl& task, const TaskParam_st& param) {
  const auto users = GetUserAndTarget(task, param);
  if (!users) co_return false;
  // ConversationKey gives the same key whichever user is the actor, so an operation by either side
  // touches the same conversation.
  const auto op = MsgOpOf(task, param, ConversationKey(*users->first, *users->second));
  if (!op) co_return false;
  co_return (co_await Post(task, wire::kWriteSingleMsgOp, *op)).has_value();
}

logic::Awaitable<bool> RunSingleMsgOpClear(Task_cl& task, const TaskParam_st& param) {
  const auto users = GetUserAndTarget(task, param);
  if (!users) co_return false;
  // The clear uses the same key as the message operations, so it empties the conversation those
  // operations act on.
  const data::ClearMsg query{ConversationKey(*users->first, *users->second)};
  co_return (co_await Post(task, wire::kClearSingleMsg, query)).has_value();
}

logic::Awaitable<bool> RunAddGroupMsg(Task_cl& task, const TaskParam_st& param) {
  const auto sides = GetUserAndGroup(task, param);
  if (!sides) co_return false;
  const data::RequestAddGroupMsg message{.FromAddr = sides->first->UserAddr,
                                         .GroupAddr = sides->second->GroupAddr,
                                         .Content = ContentBytes(param.Content),
                                         .MsgType = wire::MESSAGE_TYPE_NULL,
                                         .IsOld = wire::IS_OLD_NEW};
  co_return (co_await Post(task, wire::kAddGroupMsg, message)).has_value();
}

logic::Awaitable<bool> RunReadGroupMsg(Task_cl& task, const TaskParam_st& param) {
  const auto sides = GetUserAndGroup(task, param);
  if (!sides) co_return false;
  // The query names only the group. The user from GetUserAndGroup is not sent; the run simply
  // fails when that user slot gives nothing.
  const data::QueryGroupMsg query{.GroupAddr = sides->second->GroupAddr, .Min = param.Min, .Max = param.Max};
  const auto messages = co_await Post(task, wire::kReadGroupMsg, query);
  if (!messages) co_return false;
  LogMessages(task, "群聊消息", *messages);
  co_return true;
}

logic::Awaitable<bool> RunWriteGroupMsgOp(Task_cl& task, const TaskParam_st& param) {
  const auto sides = GetUserAndGroup(task, param);
  if (!sides) co_return false;
  // For a group chat the conversation key is the group address alone, with no user part.
  const auto op = MsgOpOf(task, param, sides->second->GroupAddr);
  if (!op) co_return false;
  co_return (co_await Post(task, wire::kWriteGroupMsgOp, *op)).has_value();
}

logic::Awaitable<bool> RunGroupMsgOpClear(Task_cl& task, const TaskParam_st& param) {
  const auto sides = GetUserAndGroup(task, param);
  if (!sides) co_return false;
  const data::ClearMsg query{sides->second->GroupAddr};
  co_return (co_await Post(task, wire::kClearGroupMsg, query)).has_value();
}

logic::Awaitable<bool> RunReadNearestGroupMsgID(Task_cl& task, const TaskParam_st& param) {
  // This task reads no user; it needs only the team's group.
  const GroupPtr group = task.GetGroupInfo();
  if (!group) co_return false;
  logic::TimePoint when;
  // FromTimeString returns true when parsing fails; the validation lambda below negates the same
  // call. Because of that, an entry that reached this run already parsed, for example
  // "2006-01-02".
  if (logic::FromTimeString(param.DateTime, when)) co_return false;  // refused at validation already
  const data::QueryNearestGroupMsgID query{group->GroupAddr, logic::UnixMilli(when)};
  // PostOr logs the failure text at LOG_ERROR, which post.h says stops the thread.
  const auto id = co_await PostOr(task, wire::kReadNearestGroupMsgID, query, "读取最近群消息编码失败");
  if (!id) co_return false;
  // The log line reads "读取最近群消息编码[<group address>]<id>".
  task.Log(LOG_INFO, "读取最近群消息编码" + Brackets(group->GroupAddr) + std::to_string(*id));
  co_return true;
}

logic::Awaitable<bool> RunReadMessageVersion(Task_cl& task, const TaskParam_st& param) {
  std::string key;
  // This is the same test as the predicate in conversationSide: a nonzero index on either side
  // selects the single chat between the two users. Only both being 0 selects the team's group.
  if (param.UserIndex != 0 || param.TargetUser != 0) {
    const auto users = GetUserAndTarget(task, param);
    if (!users) co_return false;
    key = ConversationKey(*users->first, *users->second);
  } else {
    const GroupPtr group = task.GetGroupInfo();
    if (!group) co_return false;
    key = group->GroupAddr;
  }
  // The key is either a ConversationKey or a group address, matching the key that message
  // operations and clears use.
  const data::QueryMessageVersion query{key};
  const auto version = co_await PostOr(task, wire::kReadMessageVersion, query, "读取消息版本失败");
  if (!version) co_return false;
  task.Log(LOG_INFO, "读取消息版本" + Brackets(key) + json::encode(*version));
  co_return true;
}

}  // namespace

void RegisterMessageTasks(Test_cl& test) {
  // Every send entry must carry text; HasContent rejects it otherwise, with the message "消息没有内容".
  const auto content = Need("内容", "the message's text", HasContent, "消息没有内容");
  const std::vector<TaskKey> range{Key("最小", "the first message number"), Key("最大", "the last message number")};
  // The lambda takes the first list by value and appends the second, so shared lists like pair and
  // range are never changed.
  const auto with = [](std::vector<TaskKey> keys, const std::vector<TaskKey>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  };
  const auto oneMessage = Key("编码", "the message's number");
  const auto sender = Actor("the sender (index in the team)");
  const auto pair = std::vector<TaskKey>{Actor("one side of the chat (index in the team)"),
                                         Target("the other side (index in the team)")};
  // Both version sides use KeyRole::UserUnlessZero. The final predicate is true when either index
  // is nonzero, the same rule RunReadMessageVersion applies.
  const auto conversationSide = [](std::string_view key) {
    return TaskKey{key,
                   "a side of the single chat (index in the team); 0 on both sides: the team's group chat",
                   KeyRole::UserUnlessZero,
                   nullptr,
                   {},
                   Say::WithEntry,
                   [](const TaskParam_st& p) { return p.UserIndex != 0 || p.TargetUser != 0; }};
  };
  // The entries are registered in table order. The four single-chat operation names share
  // RunWriteSingleMsgOp, and the two group ones share RunWriteGroupMsgOp; MsgOpOf tells them apart
  // by name.
  RegisterAll(
      test, "messages",
      {
          {"发送单聊消息",
           "sends a single chat message from the user to the target",
           {sender, Target("the receiver (index in the team)"), content},
           RunAddSingleMsg},
          {"读取单聊消息", "reads the single chat's messages in a range", with(pair, range), RunReadSingleMsg},
          {"单聊消息送达", "marks the single chat's messages in a range delivered", with(pair, range),
           RunWriteSingleMsgOp},
          {"单聊消息已读", "marks the single chat's messages in a range read", with(pair, range), RunWriteSingleMsgOp},
          {"单聊消息撤消", "revokes one message of the single chat", with(pair, {oneMessage}), RunWriteSingleMsgOp},
          {"单聊消息删除", "removes the single chat's messages in a range", with(pair, range), RunWriteSingleMsgOp},
          {"单聊消息清除", "clears the single chat", pair, RunSingleMsgOpClear},
          {"发送群聊消息", "sends a message from the user to the team's group", {sender, content}, RunAddGroupMsg},
          {"读取群聊消息", "reads the group chat's messages in a range", with({Actor()}, range), RunReadGroupMsg},
          {"群聊消息撤消", "revokes one message of the group chat", {Actor(), oneMessage}, RunWriteGroupMsgOp},
          {"群聊消息删除", "removes the group chat's messages in a range", with({Actor()}, range), RunWriteGroupMsgOp},
          {"群聊消息清除", "clears the group chat", {Actor()}, RunGroupMsgOpClear},
          {"读取最近群消息编码",
           "reads the number of the group message nearest to a moment",
           {Need(
               "日期", "the moment: 2006-01-02, 2006-01-02 15:04:05, with .000 milliseconds, or 15:04:05",
               [](const TaskParam_st& p) {
                 logic::TimePoint when;
                 // The entry is valid when parsing succeeds, that is, when FromTimeString returns
                 // false.
                 return !logic::FromTimeString(p.DateTime, when);
               },
               "没有填写时间", Say::AsList)},
           RunReadNearestGroupMsgID},
          {"读取消息版本",
           "reads the version record of the single chat between the two users, or of the team's group chat",
           {conversationSide("用户索引"), conversationSide("目标用户")},
           RunReadMessageVersion},
      });
}

}  // namespace im::tasks
