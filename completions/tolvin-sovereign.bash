# bash completion for tolvin-sovereign                    -*- shell-script -*-
#
# Completes the command word, each command's flags, the values of -o, file
# names for path flags and directories for -out-dir and verify-bundle's
# argument. Needs nothing of the bash-completion package, so it also works
# when sourced on its own, and in zsh through bashcompinit.

# The commands and their flags, as the tool's usage listings name them (a test
# holds this table to the binary's listings). Each flag carries the kind of its
# value: file, dir, text (free text), bool (no value) or @w1,w2 (these words).
_tolvin_sovereign_table='
version        -o:@json
check-agent    -agent:file -o:@text,json -policy:file -tier:file
check-image    -policy:file
check-url      -policy:file
dev-keygen     -out-dir:dir
x25519-keygen  -out-dir:dir
seal           -aad:text -in:file -pub:file
open           -aad:text -in:file -priv:file
verify-bundle  -certificate-identity:text -certificate-identity-regexp:text -certificate-oidc-issuer:text -key:file -require-key:bool -require-signature:bool -trusted-root:file
'

# Prints the commands, one per line.
_tolvin_sovereign_commands() {
  local cmd rest
  while read -r cmd rest; do
    [[ -n $cmd ]] && printf '%s\n' "$cmd"
  done <<<"$_tolvin_sovereign_table"
}

# Prints the flags of command $1 as "-name:kind", one per line; fails for an
# unknown command.
_tolvin_sovereign_flags() {
  local cmd rest
  while read -r cmd rest; do
    if [[ $cmd == "$1" ]]; then
      printf '%s\n' $rest
      return 0
    fi
  done <<<"$_tolvin_sovereign_table"
  return 1
}

# Sets COMPREPLY to the values of kind $1 that begin with $2, one per line of
# compgen's output (file names may hold spaces).
_tolvin_sovereign_values() {
  local kind=$1 cur=$2 IFS=$'\n'
  case $kind in
    file)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      ;;
    dir)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      ;;
    @*)
      local words=${kind#@}
      COMPREPLY=($(compgen -W "${words//,/$'\n'}" -- "$cur"))
      ;;
  esac
}

# Prints the kind of the value of flag $2 (one or two dashes) among the
# flags $1 of a command, or nothing for an unknown flag.
_tolvin_sovereign_kind() {
  local name=${2#-} f
  name=${name#-}
  for f in $1; do
    if [[ ${f%%:*} == "-$name" ]]; then
      printf '%s' "${f#*:}"
      return
    fi
  done
}

_tolvin_sovereign() {
  COMPREPLY=()
  local cur=${COMP_WORDS[COMP_CWORD]}
  if ((COMP_CWORD <= 1)); then
    COMPREPLY=($(compgen -W "$(_tolvin_sovereign_commands)" -- "$cur"))
    return 0
  fi
  local cmd=${COMP_WORDS[1]} flags
  flags=$(_tolvin_sovereign_flags "$cmd") || return 0

  # Walk the flags before the current word as the tool parses them: a flag
  # that takes a value consumes the next word; the first word that is not a
  # flag, or "--", ends the flags. A "-flag=value" word may reach us split
  # at "=" (COMP_WORDBREAKS), as "-flag", "=", "value".
  local i=2 w kind ended=0
  while ((i < COMP_CWORD)); do
    w=${COMP_WORDS[i]}
    if [[ $w == -- ]]; then
      ended=1
      ((i++))
      break
    fi
    if [[ $w != -?* ]]; then
      ended=1
      break
    fi
    kind=$(_tolvin_sovereign_kind "$flags" "$w")
    if [[ $w != *=* && ${COMP_WORDS[i + 1]-} == = ]]; then
      if ((i + 1 == COMP_CWORD || i + 2 == COMP_CWORD)); then
        [[ $cur == = ]] && cur=
        _tolvin_sovereign_values "$kind" "$cur"
        return 0
      fi
      ((i += 3))
      continue
    fi
    if [[ $w != *=* && -n $kind && $kind != bool ]]; then
      if ((i + 1 == COMP_CWORD)); then
        _tolvin_sovereign_values "$kind" "$cur"
        return 0
      fi
      ((i++))
    fi
    ((i++))
  done

  # Still among the flags: offer them when a dash is typed, or always for a
  # command that takes no arguments of its own.
  if ((!ended)) && [[ $cur == -* || ($cmd != verify-bundle && $cmd != check-image && $cmd != check-url) ]]; then
    # The tool takes "--name" as "-name": offer the form being typed.
    local names=() f dash=
    [[ $cur == --* ]] && dash=-
    for f in $flags; do names+=("$dash${f%%:*}"); done
    COMPREPLY=($(compgen -W "${names[*]}" -- "$cur"))
    return 0
  fi
  # verify-bundle takes one argument, the bundle directory; i is the index
  # of the first argument.
  if [[ $cmd == verify-bundle ]] && ((i >= COMP_CWORD)); then
    _tolvin_sovereign_values dir "$cur"
  fi
  return 0
}

complete -F _tolvin_sovereign tolvin-sovereign
