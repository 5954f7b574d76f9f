# Shared by the report programs of this folder (github-annotations.jq,
# sarif.jq, junit.jq), each of which reads the report that
#   tolvin-sovereign check-agent ... -o json
# writes: {"compliant", "enforcement", "violations": [{"code", "field",
# "message"}]}, "violations" and a violation's "field" left out when empty.
#
# The report names each finding's field ("spec.image", "tier.jurisdiction"),
# not its file: the job gives the files with --arg, paths relative to the
# repository root, as the report views show them:
#   --arg file AGENT_FILE   the file given to -agent (required)
#   --arg tier TIER_FILE    the file given to -tier, if any: the tier's
#                           findings ("tier.…") are placed there

def violations: .violations // [];

def agent_file: $ARGS.named.file // error("name the agent's file: --arg file PATH");

# The file a finding belongs to.
def file_of($v):
  if ($v.field // "" | startswith("tier.")) and $ARGS.named.tier then $ARGS.named.tier else agent_file end;

# A policy that only audits admits the agent and reports its findings in
# full: they are warnings there, errors under any other enforcement (the
# tool admits a non-compliant agent only under exactly "audit").
def severity: if .enforcement == "audit" then "warning" else "error" end;

# A finding as the tool's text output shows it: FIELD: MESSAGE, or the
# message alone when it names no field.
def text: if (.field // "") == "" then .message else "\(.field): \(.message)" end;
