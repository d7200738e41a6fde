#!/usr/bin/env bash
# Checks that every relative link in the documentation resolves: the file or
# folder it names exists and, for a link with an #anchor into a Markdown
# page, that page has a heading (or an HTML id or name) that makes that
# anchor, the way GitHub makes anchors from headings. Links with a scheme
# (https:, mailto:) are not followed. Code blocks and code spans are not
# read for links.
#   scripts/check-docs.sh [FILE.md...]   default: README.md docs/*.md web/README.md
# Exit status 1 when a link does not resolve (each is named with file and
# line), 2 when a page to check does not exist.
# Needs only perl, which is part of every Debian system (perl-base).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -eq 0 ]]; then
    set -- README.md docs/*.md web/README.md
fi

exec perl -CSDA -Mstrict -Mwarnings -e '
use File::Basename qw(dirname);
use File::Spec;

# The anchor GitHub gives a heading: its text as rendered, lower-cased,
# without punctuation or symbols, spaces turned into hyphens.
sub slug {
    my ($text) = @_;
    $text =~ s/!?\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\([^)]*\)/$1/g;  # links and images: their text
    $text =~ s/<[^>]*>//g;                                       # inline HTML
    $text =~ s/`//g;
    $text = lc $text;
    $text =~ s/[^\p{L}\p{M}\p{N}\p{Pc} -]//g;
    $text =~ tr/ /-/;
    return $text;
}

sub unescape_url {
    my ($s) = @_;
    $s =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    return $s;
}

# Reads a page: its anchors, and its links with their line numbers.
my %pages;
sub read_page {
    my ($path) = @_;
    return $pages{$path} if $pages{$path};
    open(my $fh, "<:encoding(UTF-8)", $path) or die "$path: $!\n";
    my (%anchors, %seen, @links);
    my $fence = "";
    my $previous = "";
    my $add_heading = sub {
        my $base = slug($_[0]);
        my $anchor = $base;
        $anchor = $base . "-" . $seen{$base} if $seen{$base};
        $seen{$base}++;
        $anchors{$anchor} = 1;
    };
    while (my $line = <$fh>) {
        chomp $line;
        if ($fence ne "") {
            $fence = "" if $line =~ /^ {0,3}(`{3,}|~{3,})\s*$/
                && substr($1, 0, 1) eq substr($fence, 0, 1) && length($1) >= length($fence);
            next;
        }
        if ($line =~ /^ {0,3}(`{3,}|~{3,})/) {
            $fence = $1;
            $previous = "";
            next;
        }
        if ($line =~ /^ {0,3}(#{1,6})(?:\s+(.*?))?\s*$/) {
            my $text = defined $2 ? $2 : "";
            $text =~ s/(?:^|\s+)#+$//;
            $add_heading->($text);
        } elsif ($line =~ /^ {0,3}(?:=+|-+)\s*$/ && $previous =~ /\S/
                 && $previous !~ /^\s*(?:[-*+>|]|\d+[.)]\s)/) {
            $add_heading->($previous =~ s/^\s+|\s+$//gr);      # a setext heading
        }
        $anchors{$1} = 1 while $line =~ /<[^>]*\b(?:id|name)\s*=\s*"([^"]+)"/g;
        (my $prose = $line) =~ s/(`+).*?\1//g;                    # code spans hold no links
        while ($prose =~ /!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*<?([^()\s<>]*)>?(?:\s+(?:"[^"]*"|\x27[^\x27]*\x27))?\s*\)/g) {
            push @links, [$., $1];
        }
        push @links, [$., $1] while $prose =~ /<[^>]*\b(?:href|src)\s*=\s*"([^"]*)"/g;
        push @links, [$., $1] if $prose =~ /^ {0,3}\[[^\]]+\]:\s*<?([^\s>]+)>?/;
        $previous = $line;
    }
    close $fh;
    return $pages{$path} = { anchors => \%anchors, links => \@links };
}

my ($checked, $broken) = (0, 0);
for my $page (@ARGV) {
    unless (-f $page) {
        print STDERR "$page: no such page to check\n";
        exit 2;
    }
    for my $link (@{ read_page($page)->{links} }) {
        my ($line, $target) = @$link;
        next if $target =~ m{^[A-Za-z][A-Za-z0-9+.-]*:} || $target =~ m{^//};
        $checked++;
        my ($path, $anchor) = split /#/, $target, 2;
        $path = unescape_url($path);
        my $resolved = $page;
        if ($path ne "") {
            $resolved = $path =~ m{^/} ? "." . $path : File::Spec->catfile(dirname($page), $path);
        }
        my $problem;
        if (!-e $resolved) {
            $problem = "no such file or folder";
        } elsif (defined $anchor && $anchor ne "") {
            my $into = -d $resolved ? File::Spec->catfile($resolved, "README.md") : $resolved;
            if ($into !~ /\.md$/i || !-f $into) {
                $problem = "an anchor into a file that is not a Markdown page";
            } elsif (!read_page($into)->{anchors}{ unescape_url($anchor) }) {
                $problem = "no heading of $into makes the anchor #$anchor";
            }
        }
        if ($problem) {
            print STDERR "$page:$line: $target: $problem\n";
            $broken++;
        }
    }
}
printf "%d relative links in %d pages, %d broken\n", $checked, scalar(@ARGV), $broken;
exit($broken ? 1 : 0);
' "$@"
