# bash completion for kelvora. The subcommands and options are read from the
# program's own help, so they are always the installed program's.

_kelvora_subcommands() {
  "$1" --help 2>/dev/null | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'
}

_kelvora_options() {
  "$1" ${2:+"$2"} --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u
}

_kelvora() {
  local cur prev program=$1 subcommand="" word
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  # Kinds hold ':', which bash splits words at: bash-completion joins them.
  if declare -F _get_comp_words_by_ref >/dev/null; then
    _get_comp_words_by_ref -n : cur prev
  fi
  local subcommands
  subcommands=$(_kelvora_subcommands "$program")
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    if [[ " ${subcommands//$'\n'/ } " == *" $word "* ]]; then
      subcommand=$word
      break
    fi
  done

  case $prev in
    --parts-dir|--out|--in)
      COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --png)
      COMPREPLY=($(compgen -f -X '!*.png' -- "$cur") $(compgen -d -- "$cur")); return ;;
    --kind)
      COMPREPLY=($(compgen -W "$("$program" kinds 2>/dev/null | sed 's/: module .*//')" -- "$cur"))
      if declare -F __ltrim_colon_completions >/dev/null; then
        __ltrim_colon_completions "$cur"
      fi
      return ;;
    --record|--script)
      COMPREPLY=($(compgen -f -X '!*.kvs' -- "$cur") $(compgen -d -- "$cur")); return ;;
    --trace-level|--seed|--size|--scale|--pause)
      return ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_kelvora_options "$program" "$subcommand")" -- "$cur"))
  elif [[ -z $subcommand ]]; then
    COMPREPLY=($(compgen -W "$subcommands" -- "$cur"))
  elif [[ $subcommand == run ]]; then
    COMPREPLY=($(compgen -f -X '!*.kvs' -- "$cur") $(compgen -d -- "$cur"))
  else
    COMPREPLY=($(compgen -f -X '!*.kvd' -- "$cur") $(compgen -d -- "$cur"))
  fi
}

complete -o filenames -F _kelvora kelvora
