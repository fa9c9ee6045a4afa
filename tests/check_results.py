#!/usr/bin/env python3
"""Checks tarnwick-run's results files against docs/results.schema.json (the
part of JSON Schema it uses: type, enum, minimum, required, properties,
additionalProperties, items) and against what the schema's descriptions say:
the total is the sum of the tests' scores, a test scores 0 or its points, and
a hidden test shows no expected value.

usage: check_results.py SCHEMA RESULTS.json...   (status 1 on a mismatch)
"""
import json
import sys

TYPES = {"object": dict, "array": list, "string": str, "boolean": bool}


def check(value, schema, where, problems):
    kind = schema.get("type")
    if kind == "number":
        ok = isinstance(value, (int, float)) and not isinstance(value, bool)
    elif kind is not None:
        ok = isinstance(value, TYPES[kind])
    else:
        ok = True
    if not ok:
        problems.append("%s: %r is not of type %s" % (where, value, kind))
        return
    if "enum" in schema and value not in schema["enum"]:
        problems.append("%s: %r is not one of %s" % (where, value, schema["enum"]))
    if "minimum" in schema and value < schema["minimum"]:
        problems.append("%s: %r is below %s" % (where, value, schema["minimum"]))
    if isinstance(value, dict):
        for key in schema.get("required", []):
            if key not in value:
                problems.append("%s: %s is missing" % (where, key))
        properties = schema.get("properties", {})
        for key, item in value.items():
            if key in properties:
                check(item, properties[key], "%s.%s" % (where, key), problems)
            elif schema.get("additionalProperties") is False:
                problems.append("%s: %s is not in the schema" % (where, key))
    if isinstance(value, list) and "items" in schema:
        for i, item in enumerate(value):
            check(item, schema["items"], "%s[%d]" % (where, i), problems)


def meaning(results, where, problems):
    tests = results.get("tests", [])
    total = sum(t["score"] for t in tests)
    if abs(total - results["score"]) > 1e-9:
        problems.append("%s: score %s is not the sum of the tests' %s" % (where, results["score"], total))
    for t in tests:
        if t["score"] not in (0, t["max_score"]):
            problems.append("%s: %s scores %s of %s" % (where, t["name"], t["score"], t["max_score"]))
        if (t["status"] == "passed") != (t["output"] == "pass"):
            problems.append("%s: %s is %s with output %r" % (where, t["name"], t["status"], t["output"]))
        if t["visibility"] == "after_published" and (
                t["output"] not in ("pass", "fail") and not t["output"].startswith("error: ")
                or "expected" in t["output"]):
            problems.append("%s: hidden test %s shows %r" % (where, t["name"], t["output"]))


def main():
    schema = json.load(open(sys.argv[1]))
    problems = []
    for path in sys.argv[2:]:
        with open(path) as f:
            results = json.load(f)
        before = len(problems)
        check(results, schema, path, problems)
        if len(problems) == before:
            meaning(results, path, problems)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
