# bash completion for meridock: it takes options only, so every word
# completes to the long options not yet on the line.
_meridock() {
  local cur=${COMP_WORDS[COMP_CWORD]} word option options=
  for option in --dry-run --stay --help --version; do
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
      [[ $word == "$option" ]] && continue 2
    done
    options+=" $option"
  done
  COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _meridock meridock
