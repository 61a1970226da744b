# A stand-in for SketchUp's Ruby side: starts QueloRelay as its child (argument
# vector, so the relay announces this process), evaluates each "%"-ended
# command text against a recording stub and answers with JSON reports.
#
# Usage: ruby sketchup_standin.rb RELAY OUT IMAGE_BYTES_HEX
# OUT receives one line per event, written as it happens:
#   ready PID                      the relay is started
#   text HEX                       a command text as received, without its "%"
#   call NAME ARG,...              a stub call; text arguments as hex
#   error CLASS                    a text that did not evaluate
# Ends when terminated, closing the relay's input so the relay ends too.

RELAY, OUT, IMAGE_HEX = ARGV
IMAGE = [IMAGE_HEX].pack("H*")

$out = File.open(OUT, "w")
$out.sync = true

def record(line)
  $out.puts(line)
end

def hex(text)
  text.to_s.b.unpack1("H*")
end

# The calls the command texts make. Anything else a text might try to run
# would run for real: a text that broke out of its string would show.
class Stub
  def initialize(relay)
    @relay = relay
  end

  def report(json, split_at = nil)
    if split_at
      @relay.write(json[0, split_at])
      @relay.flush
      sleep 0.2
      @relay.write(json[split_at..])
    else
      @relay.write(json)
    end
    @relay.flush
  end

  %w[_PerspectiveView _BackView _RightView _FrontView _LeftView _TopView _ZoomExtView].each do |view|
    define_method(view) { record("call #{view}") }
  end

  def _pan(*numbers) = record("call _pan #{numbers.join(',')}")
  def _orbit(*numbers) = record("call _orbit #{numbers.join(',')}")
  def _zoom(*numbers) = record("call _zoom #{numbers.join(',')}")

  def _EnterMenuContext
    record("call _EnterMenuContext")
    report('{"message":3,"context":"menu","width":640,"height":480}')
  end

  def _ExecuteCommand(command) = record("call _ExecuteCommand #{hex(command)}")

  def _ExecuteAction(code)
    record("call _ExecuteAction #{hex(code)}")
    # Split over two writes: the server must put it together again.
    report('{"message":4,"title":"Offered","action":"$offered:$"}', 20) if code == "offer"
  end

  def _ScreenShot(path, width, height, quality)
    record("call _ScreenShot #{hex(path)},#{width},#{height},#{format('%.6f', quality)}")
    File.binwrite(path, IMAGE)
    report('{"message":1}')
  end

  def run(text)
    instance_eval(text)
  rescue Exception => e # rubocop:disable Lint/RescueException
    record("error #{e.class}")
  end
end

relay = IO.popen([RELAY], "r+b")
stub = Stub.new(relay)
record("ready #{relay.pid}")
Signal.trap("TERM") { raise Interrupt }
pending = "".b
begin
  loop do
    chunk = relay.readpartial(4096)
    pending << chunk
    while (cut = pending.index("%"))
      text = pending[0, cut]
      pending = pending[(cut + 1)..]
      record("text #{hex(text)}")
      stub.run(text.dup.force_encoding(Encoding::UTF_8))
    end
  end
rescue EOFError, Interrupt, IOError
  nil
ensure
  relay.close_write rescue nil
  relay.close rescue nil
end
