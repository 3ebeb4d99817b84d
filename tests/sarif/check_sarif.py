"""Validates a SARIF report of gaugehost check: against the schema of the part of SARIF 2.1.0 it
writes, and for what the schema cannot say (every result's rule declared, at its index; files
named relative to SRCROOT where they lie under it; panel findings at their line).
usage: check_sarif.py SCHEMA REPORT [EXPECTED]
EXPECTED, one line per result, in order: RULE_ID URI [line N | byte N | none]."""
import json
import sys

import jsonschema

schema = json.load(open(sys.argv[1]))
report = json.load(open(sys.argv[2]))
jsonschema.Draft7Validator(schema, format_checker=jsonschema.FormatChecker()).validate(report)

run = report["runs"][0]
rules = [r["id"] for r in run["tool"]["driver"]["rules"]]
assert len(rules) == len(set(rules)), "a rule is declared twice"
bases = run.get("originalUriBaseIds", {})
got = []
for result in run["results"]:
    assert result["ruleId"] in rules, f"result of {result['ruleId']} without its rule"
    assert rules[result["ruleIndex"]] == result["ruleId"], f"{result['ruleId']} at the wrong ruleIndex"
    place = result["locations"][0]["physicalLocation"]
    artifact = place["artifactLocation"]
    if "uriBaseId" in artifact:
        assert artifact["uriBaseId"] in bases and bases[artifact["uriBaseId"]]["uri"].endswith("/")
        assert not artifact["uri"].startswith("/") and ":" not in artifact["uri"], artifact
    else:
        assert artifact["uri"].startswith("file:///"), artifact
    region = place.get("region", {})
    where = f"line {region['startLine']}" if "startLine" in region else f"byte {region['byteOffset']}" if "byteOffset" in region else "none"
    got.append(f"{result['ruleId']} {artifact['uri']} {where}")
if len(sys.argv) > 3:
    want = [line.strip() for line in open(sys.argv[3]) if line.strip()]
    assert got == want, "results:\n  " + "\n  ".join(got) + "\nwanted:\n  " + "\n  ".join(want)
