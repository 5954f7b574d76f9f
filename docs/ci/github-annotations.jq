# GitHub Actions workflow commands from check-agent's JSON report: one
#   ::error file=FILE,title=CODE::FIELD: MESSAGE
# line per finding (::warning under a policy that only audits), nothing for
# a compliant agent. Printed by a step, each line becomes an annotation on
# the file in the run's summary and the pull request. The report names
# fields, not lines: the annotation is the file's.
#
#   jq -r -f github-annotations.jq --arg file AGENT_FILE [--arg tier TIER_FILE] check-agent.json
#
# report.jq, beside this file, says what the arguments mean.
include "report" {search: "./"};

# Workflow command escapes: in a message, % and line breaks; in a
# property's value also the , and : that separate properties.
def message: gsub("%"; "%25") | gsub("\r"; "%0D") | gsub("\n"; "%0A");
def property: message | gsub(":"; "%3A") | gsub(","; "%2C");

severity as $level
| violations[]
| "::\($level) file=\(file_of(.) | property),title=\(.code | property)::\(text | message)"
