#!/usr/bin/env python3
"""The committed scenario schema is a valid JSON Schema (draft 2020-12), every
shipped example validates against it, and it refuses the mistakes it is there
to show: a misspelt key, an unknown task type, a value of the wrong type."""
import json
import pathlib
import sys

import jsonschema

root = pathlib.Path(sys.argv[1])
schema = json.loads((root / "docs/scenario.schema.json").read_text(encoding="utf-8"))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)

failed = False
examples = sorted((root / "examples").glob("*.json"))
if not examples:
    print("no examples found")
    failed = True
for example in examples:
    errors = list(validator.iter_errors(json.loads(example.read_text(encoding="utf-8"))))
    for error in errors:
        print(f"{example.name}: {error.json_path}: {error.message}")
    failed = failed or bool(errors)

rule = {"超时时间": 1, "组数量": 1, "组人数": 2}
refused = {
    "a misspelt entry key": [{"操作": "应答测试", "并法": 4}],
    "a key the task type does not read": [{"操作": "应答测试", "用户索引": 1}],
    "an unknown task type": [{"操作": "发送单聊消"}],
    "an entry without a type": [{"用户索引": 1}],
    "text for a number": [{"操作": "获取用户", "用户索引": "1"}],
}
for what, tasks in refused.items():
    if validator.is_valid({"规则": rule, "配置": {}, "任务": tasks}):
        print(f"the schema accepts {what}")
        failed = True
if validator.is_valid({"规则": {"超时时问": 1}, "配置": {}, "任务": []}):
    print("the schema accepts a misspelt rule key")
    failed = True
sys.exit(1 if failed else 0)
