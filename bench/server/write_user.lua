-- POST "WriteUser" for 32 users in turn, a new nickname each time.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
local n = 0
request = function()
  n = n + 1
  local body = string.format('{"type":"WriteUser","data":"{\\"addr\\":\\"wrk-user-%d\\",\\"nickname\\":\\"n%d\\"}"}',
                             n % 32, n)
  return wrk.format(nil, nil, nil, body)
end
