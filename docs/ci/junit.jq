# JUnit XML from check-agent's JSON report, for CI systems that show test
# reports (GitLab's artifacts:reports:junit, Jenkins, ...): one test suite
# for the agent, one failed test case per finding (named by its code and
# field, its failure carrying the finding's text), or one passed test case,
# "compliant", when there is none. Under a policy that only audits the
# findings still show as failures; the job's exit status is the admission.
#
#   jq -r -f junit.jq --arg file AGENT_FILE [--arg tier TIER_FILE] check-agent.json
#
# report.jq, beside this file, says what the arguments mean.
include "report" {search: "./"};

# Text as XML character data or an attribute's value; the control
# characters XML 1.0 cannot carry become U+FFFD.
def xml:
  gsub("&"; "&amp;") | gsub("<"; "&lt;") | gsub(">"; "&gt;") | gsub("\""; "&quot;") | gsub("'"; "&apos;")
  | gsub("[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]"; "\ufffd");

(violations | length) as $failures
| ([$failures, 1] | max) as $tests
| "check-agent \(agent_file)" as $suite
| "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
  "<testsuites name=\"tolvin-sovereign\" tests=\"\($tests)\" failures=\"\($failures)\" errors=\"0\">",
  "  <testsuite name=\"\($suite | xml)\" tests=\"\($tests)\" failures=\"\($failures)\" errors=\"0\" skipped=\"0\">",
  (.enforcement as $enforcement
   | "    <properties><property name=\"enforcement\" value=\"\($enforcement | xml)\"/></properties>"),
  (if $failures == 0 then
     "    <testcase classname=\"tolvin-sovereign.check-agent\" name=\"compliant\" file=\"\(agent_file | xml)\"/>"
   else
     violations[]
     | ("[\(.code)]" + if (.field // "") == "" then "" else " \(.field)" end) as $name
     | "    <testcase classname=\"tolvin-sovereign.check-agent\" name=\"\($name | xml)\" file=\"\(file_of(.) | xml)\">",
       "      <failure type=\"\(.code | xml)\" message=\"\(.message | xml)\">\(text | xml)</failure>",
       "    </testcase>"
   end),
  "  </testsuite>",
  "</testsuites>"
