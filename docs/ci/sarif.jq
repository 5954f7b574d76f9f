# SARIF 2.1.0 from check-agent's JSON report, for GitHub code scanning
# (github/codeql-action/upload-sarif) and other SARIF viewers: one run of
# the tool, one result per finding, whose rule is the finding's code, level
# "error" ("warning" under a policy that only audits), message the
# finding's text, and location the file with the field as its logical
# location. The report names fields, not lines; code scanning places a
# result on a line, so each points at the file's first line.
#
#   jq -f sarif.jq --arg file AGENT_FILE [--arg tier TIER_FILE] [--arg version VERSION] check-agent.json
#
# --arg version names the tool's version (tolvin-sovereign version) in the
# run. report.jq, beside this file, says what the other arguments mean.
include "report" {search: "./"};

# A path as a relative URI reference: each segment percent-encoded.
def uri: split("/") | map(@uri) | join("/");

(violations | map(.code) | unique) as $rules
| severity as $level
| {
    "$schema": "https://json.schemastore.org/sarif-2.1.0.json",
    version: "2.1.0",
    runs: [{
      tool: {driver: ({name: "tolvin-sovereign", informationUri: "https://github.com/tolvin/tolvin-sovereign",
                       rules: [$rules[] | {id: .}]}
                      + if $ARGS.named.version then {version: $ARGS.named.version} else {} end)},
      results: [violations[] | {
        ruleId: .code,
        ruleIndex: (.code as $code | $rules | index($code)),
        level: $level,
        message: {text: text},
        locations: [{physicalLocation: {artifactLocation: {uri: file_of(.) | uri}, region: {startLine: 1}}}
                    + if (.field // "") != "" then {logicalLocations: [{fullyQualifiedName: .field, kind: "member"}]}
                      else {} end]
      }]
    }]
  }
