-- The database of imtest-server, all areas in one file. Every statement is
-- "IF NOT EXISTS": it runs at each start, so an older file gets new tables.
-- Columns are named as the reply records' fields in snake case and stand in
-- their order, so that a row reads straight into its record. Times are
-- milliseconds since 1970 by the server's clock.

-- Users -----------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS users (
  id                   INTEGER PRIMARY KEY,
  addr                 TEXT    NOT NULL UNIQUE,
  nickname             TEXT    NOT NULL DEFAULT '',
  avatar_id            INTEGER NOT NULL DEFAULT 0,
  avatar_url           TEXT    NOT NULL DEFAULT '',
  content              TEXT    NOT NULL DEFAULT '',
  domain               TEXT    NOT NULL DEFAULT '',
  vip_level            INTEGER NOT NULL DEFAULT 0,
  config               INTEGER NOT NULL DEFAULT 0,
  ed_puk               TEXT    NOT NULL DEFAULT '',
  cur_puk              TEXT    NOT NULL DEFAULT '',
  contact_res_msg_conf INTEGER NOT NULL DEFAULT 0,
  version              INTEGER NOT NULL,  -- 1 at creation, +1 per write
  ctime                INTEGER NOT NULL,
  utime                INTEGER NOT NULL
);

-- The version of each list a user keeps in sync; the row appears with the
-- first change to any of them.
CREATE TABLE IF NOT EXISTS user_versions (
  id                  INTEGER PRIMARY KEY,
  user_addr           TEXT    NOT NULL UNIQUE REFERENCES users (addr),
  contact_ver         INTEGER NOT NULL DEFAULT 0,
  contact_request_ver INTEGER NOT NULL DEFAULT 0,
  device_ver          INTEGER NOT NULL DEFAULT 0,
  favorite_ver        INTEGER NOT NULL DEFAULT 0,
  favorite_type_ver   INTEGER NOT NULL DEFAULT 0,
  ctime               INTEGER NOT NULL,
  utime               INTEGER NOT NULL
);

-- Contacts, friend requests and their chats, the blacklist --------------------

-- contact_addr is a user or, with role_type 1, a group.
CREATE TABLE IF NOT EXISTS contacts (
  id              INTEGER PRIMARY KEY,
  user_addr       TEXT    NOT NULL REFERENCES users (addr),
  contact_addr    TEXT    NOT NULL,
  remark          TEXT    NOT NULL DEFAULT '',
  content         TEXT    NOT NULL DEFAULT '',
  role_type       INTEGER NOT NULL DEFAULT 0,
  disturb         INTEGER NOT NULL DEFAULT 0,
  state           INTEGER NOT NULL DEFAULT 0,
  limit_msg_cnt   INTEGER NOT NULL DEFAULT 0,
  ed_puk          TEXT    NOT NULL DEFAULT '',
  cur_puk         TEXT    NOT NULL DEFAULT '',
  push_min        INTEGER NOT NULL DEFAULT 0,
  push_max        INTEGER NOT NULL DEFAULT 0,
  is_top          INTEGER NOT NULL DEFAULT 0,
  ext             TEXT    NOT NULL DEFAULT '',
  pinned_msg_list TEXT    NOT NULL DEFAULT '',
  stranger        INTEGER NOT NULL DEFAULT 0,
  enable_voice    INTEGER NOT NULL DEFAULT 0,
  nickname        TEXT    NOT NULL DEFAULT '',
  avatar_id       INTEGER NOT NULL DEFAULT 0,
  avatar_url      TEXT    NOT NULL DEFAULT '',
  version         INTEGER NOT NULL,  -- the owner's contact_ver when it last changed
  ctime           INTEGER NOT NULL,
  utime           INTEGER NOT NULL,
  UNIQUE (user_addr, contact_addr)
);
CREATE INDEX IF NOT EXISTS contacts_by_version ON contacts (user_addr, version);

-- One request per sender and receiver; asking again updates it.
CREATE TABLE IF NOT EXISTS contact_requests (
  id              INTEGER PRIMARY KEY,
  from_addr       TEXT    NOT NULL REFERENCES users (addr),
  to_addr         TEXT    NOT NULL REFERENCES users (addr),
  content         TEXT    NOT NULL DEFAULT '',
  state           INTEGER NOT NULL DEFAULT 0,
  from_nickname   TEXT    NOT NULL DEFAULT '',
  from_remark     TEXT    NOT NULL DEFAULT '',
  from_avatar_url TEXT    NOT NULL DEFAULT '',
  from_avatar_id  INTEGER NOT NULL DEFAULT 0,
  from_domain     TEXT    NOT NULL DEFAULT '',
  ext             TEXT    NOT NULL DEFAULT '',
  opert_addr      TEXT    NOT NULL DEFAULT '',
  version         INTEGER NOT NULL,  -- contact_request_ver of both users when it last changed
  ctime           INTEGER NOT NULL,
  utime           INTEGER NOT NULL,
  UNIQUE (from_addr, to_addr)
);
CREATE INDEX IF NOT EXISTS contact_requests_to ON contact_requests (to_addr);

CREATE TABLE IF NOT EXISTS contact_request_chats (
  id                 INTEGER PRIMARY KEY,
  contact_request_id INTEGER NOT NULL REFERENCES contact_requests (id),
  from_addr          TEXT    NOT NULL,
  to_addr            TEXT    NOT NULL,
  content            TEXT    NOT NULL DEFAULT '',
  ext                TEXT    NOT NULL DEFAULT '',
  version            INTEGER NOT NULL,  -- 1, 2, ... within the request
  ctime              INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS contact_request_chats_by_request ON contact_request_chats (contact_request_id);

-- Server-wide; any address may stand on it.
CREATE TABLE IF NOT EXISTS blacklist (
  id    INTEGER PRIMARY KEY,
  addr  TEXT    NOT NULL UNIQUE,
  ctime INTEGER NOT NULL,
  utime INTEGER NOT NULL
);

-- Devices, online state, push records -----------------------------------------

CREATE TABLE IF NOT EXISTS devices (
  id                INTEGER PRIMARY KEY,
  user_addr         TEXT    NOT NULL REFERENCES users (addr),
  mid               TEXT    NOT NULL,
  content           TEXT    NOT NULL DEFAULT '',
  online            INTEGER NOT NULL DEFAULT 0,  -- 0 or 1
  proxy_id          TEXT    NOT NULL DEFAULT '',
  dev_name          TEXT    NOT NULL DEFAULT '',
  app_version       TEXT    NOT NULL DEFAULT '',
  app_udid          TEXT    NOT NULL DEFAULT '',
  platform          INTEGER NOT NULL DEFAULT 0,
  login_time        INTEGER NOT NULL DEFAULT 0,
  recv_new_msg      INTEGER NOT NULL DEFAULT 0,
  recv_voice_msg    INTEGER NOT NULL DEFAULT 0,
  vibrate_new_msg   INTEGER NOT NULL DEFAULT 0,
  sound_new_msg     INTEGER NOT NULL DEFAULT 0,
  vibrate_voice_msg INTEGER NOT NULL DEFAULT 0,
  sound_voice_msg   INTEGER NOT NULL DEFAULT 0,
  version           INTEGER NOT NULL,  -- the owner's device_ver when it last changed
  ctime             INTEGER NOT NULL,
  utime             INTEGER NOT NULL,
  UNIQUE (user_addr, mid)
);
CREATE INDEX IF NOT EXISTS devices_online ON devices (id) WHERE online <> 0;

-- Gone with their device.
CREATE TABLE IF NOT EXISTS dev_push_recs (
  id        INTEGER PRIMARY KEY,
  user_addr TEXT    NOT NULL,
  mid       TEXT    NOT NULL,
  push_key  TEXT    NOT NULL,
  max_ver   INTEGER NOT NULL,
  ctime     INTEGER NOT NULL,
  utime     INTEGER NOT NULL,
  UNIQUE (user_addr, mid, push_key),
  FOREIGN KEY (user_addr, mid) REFERENCES devices (user_addr, mid) ON DELETE CASCADE
);

-- Groups ----------------------------------------------------------------------

-- The address comes with the request; id is the server's number for it.
CREATE TABLE IF NOT EXISTS chat_groups (
  id                                INTEGER PRIMARY KEY,
  addr                              TEXT    NOT NULL UNIQUE,
  name                              TEXT    NOT NULL DEFAULT '',
  head_url                          TEXT    NOT NULL DEFAULT '',
  introduction                      TEXT    NOT NULL DEFAULT '',
  content                           TEXT    NOT NULL DEFAULT '',
  domain                            TEXT    NOT NULL DEFAULT '',
  g_type                            INTEGER NOT NULL DEFAULT 0,
  config                            INTEGER NOT NULL DEFAULT 0,
  user_cnt                          INTEGER NOT NULL DEFAULT 0,
  max_user_cnt                      INTEGER NOT NULL DEFAULT 0,
  vip_level                         INTEGER NOT NULL DEFAULT 0,
  status                            INTEGER NOT NULL DEFAULT 0,
  msg_visible_range                 INTEGER NOT NULL DEFAULT 0,
  conf_member_protection            INTEGER NOT NULL DEFAULT 0,
  conf_group_membership_restriction INTEGER NOT NULL DEFAULT 0,
  conf_full_site_no_speaking        INTEGER NOT NULL DEFAULT 0,
  conf_modify_head_nickname         INTEGER NOT NULL DEFAULT 0,
  conf_new_member_history           INTEGER NOT NULL DEFAULT 0,
  pinned_msg_list                   TEXT    NOT NULL DEFAULT '',
  version                           INTEGER NOT NULL,  -- 1 at creation, +1 per change, user_cnt's too
  ctime                             INTEGER NOT NULL,
  utime                             INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS group_versions (
  id         INTEGER PRIMARY KEY,
  group_addr TEXT    NOT NULL UNIQUE REFERENCES chat_groups (addr),
  join_ver   INTEGER NOT NULL DEFAULT 0,
  member_ver INTEGER NOT NULL DEFAULT 0,
  ctime      INTEGER NOT NULL,
  utime      INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS group_users (
  id          INTEGER PRIMARY KEY,
  group_addr  TEXT    NOT NULL REFERENCES chat_groups (addr),
  user_addr   TEXT    NOT NULL REFERENCES users (addr),
  nickname    TEXT    NOT NULL DEFAULT '',
  avatar_id   INTEGER NOT NULL DEFAULT 0,
  avatar_url  TEXT    NOT NULL DEFAULT '',
  content     TEXT    NOT NULL DEFAULT '',
  in_group    INTEGER NOT NULL DEFAULT 1,  -- 1 in the group, -1 removed (the row stays)
  role        INTEGER NOT NULL DEFAULT 2,
  permission  INTEGER NOT NULL DEFAULT 0,
  msg_min_id  INTEGER NOT NULL DEFAULT 0,
  disturb     INTEGER NOT NULL DEFAULT 0,
  version     INTEGER NOT NULL,  -- the group's member_ver when it last changed
  ctime       INTEGER NOT NULL,
  utime       INTEGER NOT NULL,
  UNIQUE (group_addr, user_addr)
);
CREATE INDEX IF NOT EXISTS group_users_by_version ON group_users (group_addr, version);

CREATE TABLE IF NOT EXISTS group_join_requests (
  id         INTEGER PRIMARY KEY,
  group_addr TEXT    NOT NULL REFERENCES chat_groups (addr),
  from_addr  TEXT    NOT NULL REFERENCES users (addr),
  content    TEXT    NOT NULL DEFAULT '',
  state      INTEGER NOT NULL DEFAULT 0,
  version    INTEGER NOT NULL,  -- the group's join_ver when it last changed
  ctime      INTEGER NOT NULL,
  utime      INTEGER NOT NULL,
  UNIQUE (group_addr, from_addr)
);
CREATE INDEX IF NOT EXISTS group_join_requests_by_version ON group_join_requests (group_addr, version);

-- Messages --------------------------------------------------------------------

-- msg_key: the two addresses, smaller first, joined by "_"; msg_id counts
-- from 1 within it. id is the 12-byte object id of the reply record. A
-- revoked or removed message keeps its row, without its content, until the
-- conversation is cleared.
CREATE TABLE IF NOT EXISTS single_msgs (
  id        BLOB    NOT NULL UNIQUE,
  msg_key   TEXT    NOT NULL,
  msg_id    INTEGER NOT NULL,
  from_addr TEXT    NOT NULL,
  to_addr   TEXT    NOT NULL,
  content   BLOB    NOT NULL,
  msg_type  INTEGER NOT NULL DEFAULT 0,
  state     INTEGER NOT NULL DEFAULT 0,
  send_time INTEGER NOT NULL DEFAULT 0,
  read_time INTEGER NOT NULL DEFAULT 0,
  is_old    INTEGER NOT NULL DEFAULT 0,
  update_at INTEGER NOT NULL,
  create_at INTEGER NOT NULL,
  UNIQUE (msg_key, msg_id)
);

-- msg_key is the group's address.
CREATE TABLE IF NOT EXISTS group_msgs (
  id        BLOB    NOT NULL UNIQUE,
  msg_key   TEXT    NOT NULL,
  msg_id    INTEGER NOT NULL,
  from_addr TEXT    NOT NULL,
  content   BLOB    NOT NULL,
  msg_type  INTEGER NOT NULL DEFAULT 0,
  state     INTEGER NOT NULL DEFAULT 0,
  at_list   TEXT    NOT NULL DEFAULT '',
  is_old    INTEGER NOT NULL DEFAULT 0,
  update_at INTEGER NOT NULL,
  create_at INTEGER NOT NULL,
  UNIQUE (msg_key, msg_id)
);

-- One per conversation, from its first message: msg_max_id is the last
-- msg_id given, msg_min_id the last one cleared (0 before the first clear), so
-- the messages held are those above msg_min_id; op_ver counts the operations
-- and clears.
CREATE TABLE IF NOT EXISTS message_versions (
  id         INTEGER PRIMARY KEY,
  msg_key    TEXT    NOT NULL UNIQUE,
  msg_max_id INTEGER NOT NULL DEFAULT 0,
  msg_min_id INTEGER NOT NULL DEFAULT 0,
  op_ver     INTEGER NOT NULL DEFAULT 0,
  ctime      INTEGER NOT NULL,
  utime      INTEGER NOT NULL
);

-- The last number given to an object id per message table: a clear deletes
-- rows, and an id is never given twice.
CREATE TABLE IF NOT EXISTS object_counters (
  name  TEXT    PRIMARY KEY,
  value INTEGER NOT NULL
);

-- Read, revoke, delete and clear operations on ranges of a conversation,
-- one-to-one or group alike: the key tells them apart.
CREATE TABLE IF NOT EXISTS msg_ops (
  id         INTEGER PRIMARY KEY,
  msg_key    TEXT    NOT NULL,
  msg_min_id INTEGER NOT NULL,
  msg_max_id INTEGER NOT NULL,
  op_type    INTEGER NOT NULL,
  op_time    INTEGER NOT NULL,
  version    INTEGER NOT NULL,  -- the conversation's op_ver
  ctime      INTEGER NOT NULL,
  utime      INTEGER NOT NULL
);

-- Favorites -------------------------------------------------------------------

-- A message of a conversation (contact_addr, a user or a group, not looked
-- up) kept by a user under the path of one of their favorite types. A
-- removed favorite stays, in state 1, with its path.
CREATE TABLE IF NOT EXISTS favorites (
  id               INTEGER PRIMARY KEY,
  user_addr        TEXT    NOT NULL REFERENCES users (addr),
  path             TEXT    NOT NULL,
  contact_addr     TEXT    NOT NULL,
  msg_id           INTEGER NOT NULL CHECK (msg_id > 0),
  contact_nickname TEXT    NOT NULL DEFAULT '',
  content          TEXT    NOT NULL DEFAULT '',
  state            INTEGER NOT NULL DEFAULT 0 CHECK (state IN (0, 1)),
  version          INTEGER NOT NULL,  -- the owner's favorite_ver when it last changed
  ctime            INTEGER NOT NULL,
  utime            INTEGER NOT NULL,
  UNIQUE (user_addr, contact_addr, msg_id)
);
CREATE INDEX IF NOT EXISTS favorites_by_path ON favorites (user_addr, path);

-- A user's categories of favorites, one per path; a removed one is deleted.
-- state is the client's own value.
CREATE TABLE IF NOT EXISTS favorite_types (
  id         INTEGER PRIMARY KEY,
  user_addr  TEXT    NOT NULL REFERENCES users (addr),
  path       TEXT    NOT NULL CHECK (path <> ''),
  is_default INTEGER NOT NULL DEFAULT 0 CHECK (is_default IN (0, 1)),
  state      INTEGER NOT NULL DEFAULT 0,
  version    INTEGER NOT NULL,  -- the owner's favorite_type_ver when it last changed
  ctime      INTEGER NOT NULL,
  utime      INTEGER NOT NULL,
  UNIQUE (user_addr, path)
);
-- At most one default category per user.
CREATE UNIQUE INDEX IF NOT EXISTS favorite_types_one_default ON favorite_types (user_addr) WHERE is_default <> 0;
