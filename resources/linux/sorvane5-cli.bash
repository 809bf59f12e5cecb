# Bash completion of sorvane5-cli: the commands and options, then files and folders.
_sorvane5_cli() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  if [[ $prev == --password-file ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--password-file --quiet --help --version' -- "$cur"))
    return
  fi
  local word command=
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case $word in encrypt | decrypt | check) command=$word ;; esac
  done
  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W 'encrypt decrypt check' -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
} &&
  complete -o filenames -F _sorvane5_cli sorvane5-cli
