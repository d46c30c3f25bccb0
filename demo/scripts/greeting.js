// A module of the demo game, found under the player's script roots
// (PROJECT_DIR/scripts) and run by Vesko.GlobalGame.LoadModule("greeting").
const greeting = {
  hello(name) {
    return "hello, " + name;
  },
};

global.greeting = greeting;
module.exports = greeting;
console.log("demo module: greeting loaded");
