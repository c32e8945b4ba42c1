#!/bin/sh
# Draws the built-in companion, a round pebble with eyes, and encodes its animations as VP9 WebM
# with an alpha channel (the companion window is transparent). Needs only Debian's ffmpeg.
# Every animation is a seamless 2 s loop, 240 x 240 pixels:
#   idle_breathe.webm  the looping base: a slow breath and a blink, 8 frames per second
#   action_hop.webm    two hops, 12 frames per second
#   action_look.webm   a look to both sides, 12 frames per second
# The frame rates are low on purpose: the web engine paints every video frame in software
# (about 1 % of a core per frame per second on the test machine), and the base loop plays for
# as long as the companion is shown; a slow breath needs few frames.
# Run it from anywhere; it rewrites the files beside itself.
set -eu
cd "$(dirname "$0")"

# draw NAME FPS BOB SQUASH BLINK LOOK: the frame rate, then expressions of the time T (seconds)
# for the vertical offset, the squash (positive: wider and flatter), the eyes' openness (1 open)
# and the pupils' shift.
draw() {
  name=$1
  fps=$2
  shift
  pre="st(0,$2);st(1,$3);st(2,$4);st(3,$5);\
st(7,150+ld(0));\
st(4,hypot((X-120)/(78*(1+ld(1))),(Y-ld(7))/(68*(1-ld(1)))));\
st(5,(Y-ld(7))/68);\
st(8,ld(7)-18);\
st(6,min(hypot(X-96-ld(3),(Y-ld(8))/ld(2)),hypot(X-144-ld(3),(Y-ld(8))/ld(2))));\
st(9,lt(min(hypot(X-99-ld(3),Y-ld(8)+4),hypot(X-147-ld(3),Y-ld(8)+4)),3.2)*gt(ld(2),0.5));\
st(10,lt(min(hypot(X-80,Y-ld(7)-6),hypot(X-160,Y-ld(7)-6)),9))"
  # colour: eye (dark, with a highlight), outline, cheek, then the shaded body
  pick() { echo "$pre;if(lt(ld(6),10),if(ld(9),255,$1),if(gt(ld(4),0.93),$2,if(ld(10),$3,$4)))"; }
  script=$(mktemp)
  printf "format=rgba,geq=r='%s':g='%s':b='%s':a='%s',format=yuva420p" \
    "$(pick 30 35 236 "95-25*ld(5)")" \
    "$(pick 30 70 150 "185-35*ld(5)")" \
    "$(pick 40 70 160 "170-30*ld(5)")" \
    "$pre;255*clip((1-ld(4))*50,0,1)" > "$script"
  ffmpeg -y -v error -f lavfi -i "color=c=black:s=240x240:r=$fps:d=2" \
    -filter_script:v "$script" -c:v libvpx-vp9 -pix_fmt yuva420p -b:v 0 -crf 34 \
    -auto-alt-ref 0 -row-mt 1 -an -metadata title="$name" "$name.webm"
  rm -f "$script"
}

draw idle_breathe 8 "3*sin(PI*T)" "0.025*sin(PI*T)" "if(between(mod(T,2),1.55,1.7),0.12,1)" "0"
draw action_hop 12 "-34*abs(sin(PI*T))" "0.06*(1-abs(sin(PI*T)))-0.03" "1" "0"
draw action_look 12 "2*sin(PI*T)" "0" "if(between(mod(T,2),0.95,1.05),0.12,1)" "9*sin(PI*T)"
