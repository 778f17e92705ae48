# bash completion for tsha

_tsha() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  case $prev in
    -a | --algorithm)
      mapfile -t COMPREPLY < <(compgen -W 'sha1 sha0' -- "$cur")
      return
      ;;
    -j | --jobs)
      mapfile -t COMPREPLY < <(compgen -W "1 2 4 8 $(nproc 2>/dev/null)" -- "$cur")
      return
      ;;
  esac
  case $cur in
    --algorithm=* | --jobs=*)
      local option=${cur%%=*} values='sha1 sha0'
      [ "$option" = --jobs ] && values="1 2 4 8 $(nproc 2>/dev/null)"
      mapfile -t COMPREPLY < <(compgen -P "$option=" -W "$values" -- "${cur#*=}")
      return
      ;;
    -*)
      mapfile -t COMPREPLY < <(compgen -W '-a --algorithm= -b --binary -c --check --tag
        -t --text -z --zero -r --recursive -L --follow -j --jobs= --no-detect-collisions
        --ignore-missing
        --quiet --status --strict -w --warn --help --version' -- "$cur")
      [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
      return
      ;;
  esac
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _tsha tsha
