# bash completion for meridock: the long options not yet on the line, and
# file names after --scene (blanks and all: one name a line).
_meridock() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev= word option options=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # --scene FILE, or --scene=FILE, which bash splits at the "=".
  if [[ $prev == --scene || ($prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --scene) ]]; then
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$cur"))
    return
  fi
  for option in --dry-run --stay --print --scene --help --version; do
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
      [[ $word == "$option" ]] && continue 2
    done
    options+=" $option"
  done
  COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _meridock meridock
