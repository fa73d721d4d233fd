#!/bin/sh
# Zelvane's main program ZV as the sample release carries it (as ZV.EXE):
# just enough of it for an upgrade, which first has it export the
# configuration with "ZV EXPORT FILE". Started without arguments, it does
# what the product's first start does after an installation: it names its
# own version in the first line of ZELVANE.PRM. Any other call says so and
# ends.
LC_ALL=C
export LC_ALL
cr=$(printf '\r')
eof=$(printf '\032')

# A line of the console. The version holds code page 437's sharp s, which a
# terminal gets as UTF-8 from the demos' filter, zv-cp437 on the PATH
# (beside PKZIP), where there is one; a pipe or a file gets the bytes.
say() {
    if [ -t 1 ] && command -v zv-cp437 >/dev/null 2>&1; then
        printf '%s\r\n' "$1" | zv-cp437 --to-utf8
    else
        printf '%s\r\n' "$1"
    fi
}

# The entry of the current directory that DOS would take for a name, its
# case aside; the name itself when there is none, so a new file gets it.
dos_name() {
    case $1 in */*) printf '%s' "$1"; return ;; esac
    if [ -e "$1" ]; then printf '%s' "$1"; return; fi
    wanted=$(printf '%s' "$1" | tr '[:lower:]' '[:upper:]')
    for entry in *; do
        [ -e "$entry" ] || continue
        if [ "$(printf '%s' "$entry" | tr '[:lower:]' '[:upper:]')" = "$wanted" ]; then
            printf '%s' "$entry"
            return
        fi
    done
    printf '%s' "$1"
}

# The first line of a DOS text file ends at a carriage return or ^Z too.
first_line() {
    line=
    [ -f "$1" ] || return 0
    IFS= read -r line <"$1" || true
    line=${line%%"$cr"*}
    line=${line%%"$eof"*}
    printf '%s' "$line"
}

# Writes standard input to a new file ZELVANE.$$$ (never one that is
# there, not even a link: noclobber opens with O_EXCL) that then takes the
# name: a link of that name is replaced, never written through, and a
# directory of that name refuses.
replace_with_input() {
    rm -f ZELVANE.\$\$\$ 2>/dev/null
    if (set -C; cat >ZELVANE.\$\$\$) 2>/dev/null && mv -f -T ZELVANE.\$\$\$ "$1" 2>/dev/null; then
        return 0
    fi
    rm -f ZELVANE.\$\$\$ 2>/dev/null
    return 1
}

export_configuration() {
    target=$(dos_name "$1")
    version=$(first_line "$(dos_name ZELVANE.PRM)")
    {
        printf '%s\r\n' "$version"
        for dsi in *.[Dd][Ss][Ii]; do
            if [ -f "$dsi" ]; then printf '%s\r\n' "$dsi"; fi
        done
    } | replace_with_input "$target" || {
        say "ZV: cannot write $1"
        exit 1
    }
}

# The version line, then everything after the old first line. Byte 0xE1 is
# code page 437's sharp s.
start() {
    parameters=$(dos_name ZELVANE.PRM)
    version=$(printf 'Zelvane \341%s' '1057 Single-line')
    {
        printf '%s\r\n' "$version"
        if [ -f "$parameters" ]; then tail -n +2 "$parameters"; fi
    } 2>/dev/null | replace_with_input "$parameters" || {
        say 'ZV: cannot write ZELVANE.PRM'
        exit 1
    }
    say "$version: ZELVANE.PRM now names this version"
}

case $# in
0)
    start
    exit 0
    ;;
2)
    case $1 in
    [Ee][Xx][Pp][Oo][Rr][Tt])
        export_configuration "$2"
        exit 0
        ;;
    esac
    ;;
esac
say 'Zelvane: this copy only exports its configuration (ZV EXPORT FILE)'
exit 0
